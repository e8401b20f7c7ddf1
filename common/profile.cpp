#include "common/profile.h"

#include "common/files.h"
#include "common/platform.h"

#include <algorithm>
#include <cerrno>
#include <optional>
#include <string>

namespace qv {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kMaxValue = 10239;

struct FileContent
{
    ProfileWrite::Failure failure = ProfileWrite::Failure::None;
    int error = 0;
    bool exists = false;
    fs::perms mode = fs::perms::none;
    std::string bytes;
};

FileContent read_all(const fs::path& file)
{
    platform::FileRead read = platform::read_whole_file(file);
    FileContent content;
    if (read.error == ENOENT || read.error == ENOTDIR) {
        return content;
    }
    content.exists = true;
    content.mode = read.mode;
    content.bytes = std::move(read.bytes);
    content.error = read.error;
    if (read.folder) {
        content.failure = ProfileWrite::Failure::Folder;
    } else if (read.error != 0) {
        content.failure = ProfileWrite::Failure::Unreadable;
    }
    return content;
}

std::string trim_blank(std::string_view s)
{
    std::size_t b = 0;
    std::size_t e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t')) {
        ++b;
    }
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r')) {
        --e;
    }
    return std::string(s.substr(b, e - b));
}

bool same_name(std::string_view a, std::string_view b)
{
    return ascii_lower(a) == ascii_lower(b);
}

std::vector<std::string> split_lines(const std::string& content)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < content.size()) {
        std::size_t nl = content.find('\n', start);
        if (nl == std::string::npos) {
            nl = content.size();
        }
        std::string line = content.substr(start, nl - start);
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        lines.push_back(std::move(line));
        start = nl + 1;
    }
    return lines;
}

// "[name]" lines open a section; returns the name or nothing.
bool section_name(const std::string& line, std::string& name)
{
    const std::string t = trim_blank(line);
    if (t.size() < 2 || t.front() != '[') {
        return false;
    }
    const auto close = t.find(']');
    if (close == std::string::npos) {
        return false;
    }
    name = trim_blank(std::string_view(t).substr(1, close - 1));
    return true;
}

bool key_of(const std::string& line, std::string& key, std::string& value)
{
    const std::string t = trim_blank(line);
    if (t.empty() || t[0] == ';') {
        return false;
    }
    const auto eq = t.find('=');
    if (eq == std::string::npos) {
        return false;
    }
    key = trim_blank(std::string_view(t).substr(0, eq));
    value = trim_blank(std::string_view(t).substr(eq + 1));
    return true;
}

} // namespace

GbkText read_profile_string(const fs::path& file, std::string_view section, std::string_view key)
{
    const std::string content = read_all(file).bytes;
    bool in_section = false;
    for (const auto& line : split_lines(content)) {
        std::string name;
        if (section_name(line, name)) {
            in_section = same_name(name, section);
            continue;
        }
        std::string k;
        std::string v;
        if (in_section && key_of(line, k, v) && same_name(k, key)) {
            // The system's reader drops one pair of surrounding quotes.
            if (v.size() >= 2 &&
                ((v.front() == '"' && v.back() == '"') || (v.front() == '\'' && v.back() == '\''))) {
                v = v.substr(1, v.size() - 2);
            }
            if (v.size() > kMaxValue) {
                v.resize(kMaxValue);
            }
            return v;
        }
    }
    return {};
}

namespace {

// One key's line put into the lines of a profile: replaced where the section has it,
// else added at the end of the section, else in a new section at the end.
void put_entry(std::vector<std::string>& lines, std::string_view section, std::string_view key,
               std::string_view value, bool only_where_present)
{
    // One key, one line: a line break in a value would end it there and turn the rest
    // into lines of their own (even sections). Callers that keep several lines encode
    // them first.
    std::string entry = std::string(key) + "=" + std::string(value);
    std::replace(entry.begin(), entry.end(), '\r', ' ');
    std::replace(entry.begin(), entry.end(), '\n', ' ');

    long section_at = -1;
    long section_end = -1; // index after the section's last key line
    long key_at = -1;
    bool in_section = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::string name;
        if (section_name(lines[i], name)) {
            if (in_section) {
                break;
            }
            if (same_name(name, section)) {
                in_section = true;
                section_at = static_cast<long>(i);
                section_end = static_cast<long>(i) + 1;
            }
            continue;
        }
        if (!in_section) {
            continue;
        }
        std::string k;
        std::string v;
        if (key_of(lines[i], k, v)) {
            section_end = static_cast<long>(i) + 1;
            if (same_name(k, key)) {
                key_at = static_cast<long>(i);
                break;
            }
        }
    }
    if (key_at >= 0) {
        lines[static_cast<std::size_t>(key_at)] = entry;
    } else if (only_where_present) {
        return;
    } else if (section_at >= 0) {
        lines.insert(lines.begin() + section_end, entry);
    } else {
        if (!lines.empty() && !lines.back().empty()) {
            lines.emplace_back();
        }
        std::string header(1, '[');
        header.append(section).push_back(']');
        lines.push_back(std::move(header));
        lines.push_back(entry);
    }
}

} // namespace

ProfileWrite write_profile_string(const fs::path& file, std::string_view section, std::string_view key,
                                  std::string_view value)
{
    return write_profile_strings(file, section, {ProfileEntry{GbkText(key), GbkText(value)}});
}

ProfileWrite write_profile_strings(const fs::path& file, std::string_view section,
                                   const std::vector<ProfileEntry>& entries)
{
    // A link is followed, so the file it points at is the one replaced.
    std::error_code ec;
    std::error_code link_ec;
    const bool is_link = fs::is_symlink(fs::symlink_status(file, link_ec));
    const fs::path target = is_link ? fs::weakly_canonical(file, ec) : file;
    if (ec) {
        return ProfileWrite{ProfileWrite::Failure::Unwritable, ec.value()};
    }
    const FileContent content = read_all(target);
    if (content.failure != ProfileWrite::Failure::None) {
        return ProfileWrite{content.failure, content.error};
    }
    std::vector<std::string> lines = split_lines(content.bytes);
    for (const ProfileEntry& e : entries) {
        put_entry(lines, section, e.key, e.value, e.only_where_present);
    }
    std::string out;
    for (const auto& line : lines) {
        out += line;
        out += "\r\n";
    }
    if (!target.parent_path().empty()) {
        fs::create_directories(target.parent_path(), ec);
    }
    // The new file reaches the disk beside the old one and only then takes its name, so the
    // old file stays whole when anything fails (a full disk).
    const WriteResult written = write_native_file(
        target, out, content.exists ? std::optional<fs::perms>(content.mode) : std::nullopt);
    if (!written) {
        return ProfileWrite{ProfileWrite::Failure::Unwritable, written.error};
    }
    return {};
}

namespace {

std::string part_key(std::string_view key, std::size_t part)
{
    return part == 0 ? std::string(key) : std::string(key) + "." + std::to_string(part + 1);
}

// A text spread over more keys than this is not one of ours.
constexpr std::size_t kMaxParts = 1000;

} // namespace

GbkText read_profile_text(const fs::path& file, std::string_view section, std::string_view key)
{
    GbkText encoded;
    for (std::size_t part = 0; part < kMaxParts; ++part) {
        const GbkText piece = read_profile_string(file, section, part_key(key, part));
        if (piece.empty()) {
            break;
        }
        encoded += piece;
    }
    return decode_lines(encoded);
}

std::vector<ProfileEntry> profile_text_entries(std::string_view key, std::string_view text)
{
    // Each part in quotes: the reader takes one pair off, so quotes and blanks at either
    // end of the text stay.
    const GbkText encoded = encode_lines(text);
    std::vector<ProfileEntry> entries;
    for (std::size_t at = 0; at < encoded.size() || entries.empty(); at += kMaxValue) {
        entries.push_back({part_key(key, entries.size()), "\"" + encoded.substr(at, kMaxValue) + "\""});
    }
    // An empty part ends the text: the parts of a longer text written before are no longer
    // read.
    if (entries.size() < kMaxParts) {
        entries.push_back({part_key(key, entries.size()), {}, true});
    }
    return entries;
}

ProfileWrite write_profile_text(const fs::path& file, std::string_view section, std::string_view key,
                                std::string_view text)
{
    return write_profile_strings(file, section, profile_text_entries(key, text));
}

GbkText encode_lines(std::string_view text)
{
    GbkText out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\\') {
            out += "\\\\";
        } else if (c == '\r' || c == '\n') {
            out += "\\n";
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
                ++i;
            }
        } else {
            out += c;
        }
    }
    return out;
}

GbkText decode_lines(std::string_view value)
{
    GbkText out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '\\' && i + 1 < value.size() && (value[i + 1] == '\\' || value[i + 1] == 'n')) {
            out += value[i + 1] == 'n' ? '\n' : '\\';
            ++i;
        } else {
            out += value[i];
        }
    }
    return out;
}

} // namespace qv
