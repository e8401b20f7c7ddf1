// The address lists: whatever the text, as pasted text and as a CSV file, every product
// kept has an item id of 1 to 20 digits, no item id is kept twice, and every line that
// is reported is a line of the input.
//
// Input: the text.

#include "batch/batch.h"
#include "fuzz/fuzz_input.h"

#include <algorithm>
#include <set>

namespace {

using qv::fuzz::check;

void check_list(const qv::batch::AddressList& list, std::string_view text, int lines)
{
    std::set<std::string> ids;
    for (const qv::batch::BatchEntry& entry : list.entries) {
        check(qv::batch::is_item_id(entry.item_id), "item id of 1 to 20 digits", entry.item_id);
        check(ids.insert(entry.item_id).second, "no item id twice", entry.item_id);
        check(!entry.address.empty(), "an address for every product", text);
    }
    for (const qv::batch::SkippedLine& skipped : list.skipped) {
        check(skipped.line >= 1 && skipped.line <= lines, "skipped line within the input", text);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    // CR, LF and CRLF each end a line: at most one line per line break, plus the last.
    const int lines = static_cast<int>(std::count(text.begin(), text.end(), '\r') +
                                       std::count(text.begin(), text.end(), '\n')) +
                      1;
    check_list(qv::batch::parse_address_text(text), text, lines);
    check_list(qv::batch::parse_address_csv(text), text, lines);
    return 0;
}
