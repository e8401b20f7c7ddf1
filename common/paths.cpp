#include "common/paths.h"

#include "common/gbk.h"
#include "common/locations.h"
#include "common/platform.h"

#include <optional>
#include <vector>

namespace qv {

namespace fs = std::filesystem;

fs::path data_dir()
{
    return current_locations().data_dir;
}

fs::path installed_library_dir(const fs::path& program_folder)
{
    return program_folder.parent_path() / "lib" / "quorvix";
}

bool is_installed_copy(const fs::path& program_folder)
{
    std::error_code ec;
    return fs::is_directory(installed_library_dir(program_folder), ec);
}

bool is_drive_path(std::string_view path)
{
    if (path.size() < 2 || path[1] != ':') {
        return false;
    }
    const char c = path[0];
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

fs::path native_path(std::string_view path)
{
    const std::string utf8 = gbk_to_utf8(path);
    if (!is_drive_path(path)) {
        std::string native = utf8;
        for (char& c : native) {
            if (c == '\\') {
                c = '/';
            }
        }
        return platform::from_utf8(native);
    }
    const char drive = static_cast<char>(path[0] | 0x20);
    // Where the system has drives, they are the real ones, unless a data folder of its own
    // is named for the process (tests, a portable copy): that keeps every drive inside it.
    const Locations locations = current_locations();
    std::optional<fs::path> system_root;
    if (!locations.self_contained) {
        system_root = platform::drive_root(drive);
    }
    const fs::path root = system_root ? *system_root : locations.data_dir / "drives" / std::string(1, drive);

    // Resolve "." and ".." lexically, never above the drive's root, as Windows does.
    std::vector<std::string> parts;
    std::string part;
    auto flush = [&] {
        if (part == "..") {
            if (!parts.empty()) {
                parts.pop_back();
            }
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        part.clear();
    };
    for (std::size_t i = 2; i < utf8.size(); ++i) {
        if (utf8[i] == '\\' || utf8[i] == '/') {
            flush();
        } else {
            part.push_back(utf8[i]);
        }
    }
    flush();
    fs::path result = root;
    for (const auto& p : parts) {
        result /= platform::from_utf8(p);
    }
    return result;
}

} // namespace qv
