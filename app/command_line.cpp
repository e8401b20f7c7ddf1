#include "app/command_line.h"

#include "common/version.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <system_error>

namespace qv::app {

namespace fs = std::filesystem;

namespace {

// Qt's own options that take a value (QGuiApplication, QApplication).
constexpr std::array kQtOptionsWithValue = {
    std::string_view("-platform"),
    std::string_view("-platformpluginpath"),
    std::string_view("-platformtheme"),
    std::string_view("-plugin"),
    std::string_view("-qwindowgeometry"),
    std::string_view("-qwindowtitle"),
    std::string_view("-qwindowicon"),
    std::string_view("-style"),
    std::string_view("-stylesheet"),
    std::string_view("-display"),
    std::string_view("-geometry"),
    std::string_view("-title"),
    std::string_view("-name"),
    std::string_view("-session"),
    std::string_view("-widgetcount"),
    std::string_view("-qmljsdebugger"),
};

// The match ignores case, but only the name's letters are lowered, against lowercase suffixes:
// "LIST.TXT" matches, and "list.txt.bak" does not.
bool ends_with_list_suffix(std::string_view name)
{
    const auto lower_ends = [name](std::string_view suffix) {
        if (name.size() < suffix.size()) {
            return false;
        }
        // Compares the suffix with the last suffix.size() characters of the name.
        return std::equal(suffix.begin(), suffix.end(),
                          name.end() - static_cast<std::ptrdiff_t>(suffix.size()),
                          [](char a, char b) { return a == (b >= 'A' && b <= 'Z' ? b - 'A' + 'a' : b); });
    };
    return lower_ends(".txt") || lower_ends(".csv");
}

// Gives -1 for anything that is not a hex digit, so callers can test for a digit before they
// convert it.
int hex_value(char c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// The path of a file:// address (a desktop entry's %U), percent escapes undone.
std::optional<std::string> file_url_path(std::string_view arg)
{
    constexpr std::string_view scheme = "file://";
    if (arg.substr(0, scheme.size()) != scheme) {
        return std::nullopt;
    }
    std::string_view rest = arg.substr(scheme.size());
    if (rest.substr(0, 9) == "localhost") {
        rest.remove_prefix(9);
    }
    if (rest.empty() || rest.front() != '/') {
        return std::nullopt; // another host's file
    }
    std::string path;
    for (std::size_t i = 0; i < rest.size(); ++i) {
        // An escape needs two hex digits after the '%', else the '%' is kept as it is: "a%20b"
        // gives "a b", while "%zz" and a trailing "%2" stay literal.
        if (rest[i] == '%' && i + 2 < rest.size() && hex_value(rest[i + 1]) >= 0 &&
            hex_value(rest[i + 2]) >= 0) {
            path += static_cast<char>(hex_value(rest[i + 1]) * 16 + hex_value(rest[i + 2]));
            i += 2;
        } else {
            path += rest[i];
        }
    }
    return path;
}

// Builds the path from the UTF-8 bytes. lexically_normal drops "." and ".." without touching the
// disk: with cwd "/home/u", the name "../x.txt" gives "/home/x.txt".
std::string absolute_text(const fs::path& cwd, std::string_view name)
{
    const fs::path p = fs::path(std::u8string(name.begin(), name.end()));
    const fs::path whole = p.is_absolute() ? p : cwd / p;
    const std::u8string text = whole.lexically_normal().u8string();
    return {text.begin(), text.end()};
}

// Empty values and values with CR or LF are refused, because the encoded request holds one field
// per line.
bool is_single_line(std::string_view text)
{
    return !text.empty() && text.find_first_of("\r\n") == std::string_view::npos;
}

} // namespace

// Checks every argument after the program name, even those after --webEngineArgs, and the first
// "--version" ends the program with status 0.
std::optional<int> answer_info_option(std::span<char* const> args, std::ostream& out)
{
    for (std::size_t i = 1; i < args.size(); ++i) {
        if (std::string_view(args[i]) == "--version") {
            out << "quorvix " << program_version() << '\n';
            return 0;
        }
    }
    return std::nullopt;
}

StartRequest parse_start_request(std::span<char* const> args, const fs::path& cwd)
{
    StartRequest request;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string_view arg(args[i]);
        if (arg == "--webEngineArgs") {
            break; // the rest belongs to the web engine
        }
        if (arg == "--batch") {
            // The value after --batch is always used up, even when it is refused. At the end of
            // the arguments the increment just ends the loop.
            if (i + 1 < args.size() && is_single_line(args[i + 1])) {
                request.batch_files.push_back(absolute_text(cwd, args[i + 1]));
            }
            ++i;
            continue;
        }
        // Skips the option's value too, so "-platform offscreen" does not make "offscreen" an
        // address.
        if (std::find(kQtOptionsWithValue.begin(), kQtOptionsWithValue.end(), arg) !=
            kQtOptionsWithValue.end()) {
            ++i;
            continue;
        }
        // Every other dash option, empty argument and multi-line argument is dropped.
        if (arg.empty() || arg.front() == '-' || !is_single_line(arg)) {
            continue;
        }
        if (const std::optional<std::string> path = file_url_path(arg)) {
            request.batch_files.push_back(*path);
            continue;
        }
        if (ends_with_list_suffix(arg) && arg.find("://") == std::string_view::npos) {
            std::error_code ec;
            const std::string whole = absolute_text(cwd, arg);
            if (fs::is_regular_file(fs::path(std::u8string(whole.begin(), whole.end())), ec)) {
                request.batch_files.push_back(whole);
                continue;
            }
        }
        request.addresses.emplace_back(arg);
    }
    return request;
}

// Addresses come first, then files, each in order, so decode_request rebuilds a request that
// compares equal.
std::string encode_request(const StartRequest& request)
{
    std::string text;
    for (const std::string& a : request.addresses) {
        text += "a\t" + a + '\n';
    }
    for (const std::string& f : request.batch_files) {
        text += "b\t" + f + '\n';
    }
    return text;
}

std::optional<StartRequest> decode_request(std::string_view text)
{
    if (text.size() > kMaxRequestBytes) {
        return std::nullopt;
    }
    StartRequest request;
    std::size_t fields = 0;
    // Each field must end with '\n'; text left without one refuses the whole request.
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        if (end == std::string_view::npos) {
            return std::nullopt; // cut short
        }
        const std::string_view line = text.substr(0, end);
        text.remove_prefix(end + 1);
        // The field count is checked first. Length under 3 refuses an empty value such as "a\t".
        if (++fields > kMaxRequestFields || line.size() < 3 || line[1] != '\t' ||
            line.find('\r') != std::string_view::npos) {
            return std::nullopt;
        }
        const std::string_view value = line.substr(2);
        switch (line[0]) {
        case 'a':
            request.addresses.emplace_back(value);
            break;
        case 'b':
            request.batch_files.emplace_back(value);
            break;
        default:
            return std::nullopt;
        }
    }
    return request;
}

} // namespace qv::app
