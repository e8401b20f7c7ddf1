#include "common/paths.h"

#include "common/gbk.h"

#include <cstdlib>
#include <vector>

namespace qv {

namespace fs = std::filesystem;

fs::path data_dir()
{
    if (const char* dir = std::getenv("QUORVIX_DATA_DIR"); dir && *dir) {
        return fs::path(dir);
    }
    return xdg_folder("XDG_DATA_HOME", ".local/share") / "quorvix";
}

fs::path xdg_folder(const char* variable, const char* under_home)
{
    if (const char* set = std::getenv(variable); set && *set) {
        return fs::path(set);
    }
    const char* home = std::getenv("HOME");
    return fs::path(home && *home ? home : "/tmp") / under_home;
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
        return fs::path(native);
    }
    const char drive = static_cast<char>(path[0] | 0x20);
    const fs::path root = data_dir() / "drives" / std::string(1, drive);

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
        result /= p;
    }
    return result;
}

} // namespace qv
