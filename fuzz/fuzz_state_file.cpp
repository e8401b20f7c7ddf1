// The batch's state file: whatever file is read, the products kept have item ids of 1
// to 20 digits, each once; after a change, what is written reads back to the same
// products (after one pass through UTF-8, which replaces bytes that are no GBK text) and is not taken for a
// damaged file.
//
// Input: a state byte and a title (length-prefixed), then the file's text (the rest).

#include "batch/batch.h"
#include "fuzz/fuzz_input.h"

#include <set>

using qv::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    qv::fuzz::Input input(data, size);
    const auto state = static_cast<qv::batch::ProductState>(input.byte() % 4);
    const std::string title = input.part();
    const std::string text = input.rest();

    auto read = qv::batch::read_state_file(text);
    if (!read) {
        return 0;
    }
    std::set<std::string> ids;
    for (const qv::batch::ProductRecord& p : read->products) {
        check(qv::batch::is_item_id(p.item_id), "item id of 1 to 20 digits", text);
        check(ids.insert(p.item_id).second, "each product once", text);
    }

    std::vector<qv::batch::ProductRecord> products = read->products;
    qv::batch::ProductRecord added;
    added.item_id = std::to_string(880000000000 + ids.size());
    if (ids.insert(added.item_id).second) {
        added.title = title;
        added.shop = title;
        added.reason = title;
        products.push_back(added);
    }
    products.front().state = state;

    const std::string written = qv::batch::state_file_text(products);
    const auto back = qv::batch::read_state_file(written);
    check(back.has_value(), "what is written is a state file", text);
    check(!back->damaged(), "what is written is sound", text);
    check(back->products.size() == products.size(), "every product read back", text);
    // Bytes that are no GBK text come back as a replacement the first time through
    // UTF-8; from then on the file is written and read back unchanged.
    const std::string again = qv::batch::state_file_text(back->products);
    const auto third = qv::batch::read_state_file(again);
    check(third.has_value() && third->products == back->products, "the same products read back", text);
    check(qv::batch::state_file_text(third->products) == again, "the same file written again", text);
    return 0;
}
