// The settings file: after writing one key into any file, that key reads back as
// written (as the format keeps values: line breaks become spaces, blanks at the ends
// and one pair of quotes go, at most 10239 bytes) and every other key reads as before.
//
// Input: section, key, value (length-prefixed), the file's old content (the rest).

#include "common/profile.h"
#include "common/text.h"
#include "fuzz/fuzz_input.h"

#include <fstream>
#include <utility>
#include <vector>

namespace {

using qv::fuzz::check;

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

// A name the file can hold on a line of its own: a section name without ']', a key
// without '=' that no reader takes for a section or a comment.
bool usable_name(const std::string& name, bool key)
{
    if (name.empty() || trim_blank(name) != name || name.find_first_of("\r\n") != std::string::npos) {
        return false;
    }
    if (!key) {
        return name.find(']') == std::string::npos;
    }
    return name.find('=') == std::string::npos && name.front() != '[' && name.front() != ';';
}

std::string as_read_back(std::string value)
{
    for (char& c : value) {
        if (c == '\r' || c == '\n') {
            c = ' ';
        }
    }
    value = trim_blank(value);
    if (value.size() >= 2 &&
        ((value.front() == '"' && value.back() == '"') || (value.front() == '\'' && value.back() == '\''))) {
        value = value.substr(1, value.size() - 2);
    }
    if (value.size() > 10239) {
        value.resize(10239);
    }
    return value;
}

// (section, key) of every key line under a section, as a plain reading of the lines.
std::vector<std::pair<std::string, std::string>> keys_in(const std::string& content)
{
    std::vector<std::pair<std::string, std::string>> keys;
    std::string section;
    bool in_section = false;
    std::size_t start = 0;
    while (start < content.size()) {
        std::size_t end = content.find('\n', start);
        if (end == std::string::npos) {
            end = content.size();
        }
        const std::string line = trim_blank(std::string_view(content).substr(start, end - start));
        start = end + 1;
        if (line.size() >= 2 && line.front() == '[' && line.find(']') != std::string::npos) {
            section = trim_blank(std::string_view(line).substr(1, line.find(']') - 1));
            in_section = true;
        } else if (in_section && !line.empty() && line.front() != ';' &&
                   line.find('=') != std::string::npos) {
            keys.emplace_back(section, trim_blank(std::string_view(line).substr(0, line.find('='))));
        }
    }
    return keys;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    qv::fuzz::Input input(data, size);
    const std::string section = input.part();
    const std::string key = input.part();
    const std::string value = input.part();
    const std::string content = input.rest();
    if (!usable_name(section, false) || !usable_name(key, true)) {
        return 0;
    }
    const std::filesystem::path file = qv::fuzz::scratch_dir() / "config.ini";
    std::ofstream(file, std::ios::binary | std::ios::trunc) << content;

    const auto same = [](const std::string& a, const std::string& b) {
        return qv::ascii_lower(a) == qv::ascii_lower(b);
    };
    std::vector<std::pair<std::string, std::string>> others;
    std::vector<std::string> before;
    for (const auto& [s, k] : keys_in(content)) {
        if (!(same(s, section) && same(k, key)) && others.size() < 64) {
            others.emplace_back(s, k);
            before.push_back(qv::read_profile_string(file, s, k));
        }
    }

    check(static_cast<bool>(qv::write_profile_string(file, section, key, value)), "the write succeeds");
    check(qv::read_profile_string(file, section, key) == as_read_back(value), "the key reads back as written",
          key);
    for (std::size_t i = 0; i < others.size(); ++i) {
        check(qv::read_profile_string(file, others[i].first, others[i].second) == before[i],
              "every other key reads as before", others[i].first + " / " + others[i].second);
    }
    return 0;
}
