#pragma once
// What the program is started with: options answered before any window exists, so that
// they work without a display (a package check, a terminal over ssh), and the addresses
// and lists a start hands to the running copy (or takes itself when it is the first).

#include <filesystem>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qv::app {

// "--version" prints "quorvix <version>" and gives the exit status; for any other
// command line nothing is printed and the program starts as usual.
std::optional<int> answer_info_option(std::span<char* const> args, std::ostream& out);

// What a start asks of the program, UTF-8 throughout.
struct StartRequest
{
    std::vector<std::string> addresses;   // product addresses or item ids, in order
    std::vector<std::string> batch_files; // lists for the batch window (absolute paths)

    bool empty() const { return addresses.empty() && batch_files.empty(); }
    // One address alone goes to 商品地址 and 一键采集; anything more to the batch list.
    bool forBatch() const { return addresses.size() > 1 || !batch_files.empty(); }
    bool operator==(const StartRequest&) const = default;
};

// "quorvix ADDRESS…", "quorvix --batch FILE" (repeatable) and what a desktop entry's %U
// gives: a file:// address or an existing local .txt/.csv file is a list for the batch.
// Relative file names are taken from `cwd`, since the running copy has another one.
// Qt's own options (and their values) and everything after --webEngineArgs are left out.
StartRequest parse_start_request(std::span<char* const> args, const std::filesystem::path& cwd);

// The request as the second start sends it to the running copy: one field a line,
// "a\t<address>" or "b\t<file>". Fields are single lines by construction.
std::string encode_request(const StartRequest& request);
// Reads what encode_request wrote; nothing for text that is not such a request (too long,
// an unknown field, too many fields), so the running copy never acts on half of one.
std::optional<StartRequest> decode_request(std::string_view text);

// The most a request may carry: the text and its fields.
inline constexpr std::size_t kMaxRequestBytes = std::size_t{1} << 20;
inline constexpr std::size_t kMaxRequestFields = 10000;

} // namespace qv::app
