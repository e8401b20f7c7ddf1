#include "common/trash_folder.h"

#include "common/platform.h"

#include <cerrno>
#include <ctime>
#include <string>

namespace qv {

namespace fs = std::filesystem;

namespace {

std::string percent_encode_path(const std::string& path)
{
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : path) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' ||
            c == '-' || c == '_' || c == '.' || c == '~') {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 15]);
        }
    }
    return out;
}

std::string deletion_date()
{
    const std::tm local = platform::local_time_now();
    char buffer[32];
    std::strftime(buffer, sizeof buffer, "%Y-%m-%dT%H:%M:%S", &local);
    return buffer;
}

// The file's absolute path with "/" between its parts; a Windows path gets a "/" in front
// of its drive ("/C:/Quorvix/…"), as in a file address.
std::string trash_info_path(const fs::path& source)
{
    const std::u8string generic = source.generic_u8string();
    std::string path(generic.begin(), generic.end());
    if (path.empty() || path.front() != '/') {
        path.insert(0, 1, '/');
    }
    return path;
}

} // namespace

bool move_to_trash_folder(const fs::path& source, const fs::path& trash)
{
    std::error_code ec;
    fs::create_directories(trash / "files", ec);
    fs::create_directories(trash / "info", ec);

    // Reserve a name in the trash by creating its info file exclusively.
    const std::string base = platform::to_utf8(source.filename());
    for (int n = 1; n < 10000; ++n) {
        const std::string name = n == 1 ? base : base + "." + std::to_string(n);
        const fs::path info = trash / "info" / platform::from_utf8(name + ".trashinfo");
        const std::string text = "[Trash Info]\nPath=" + percent_encode_path(trash_info_path(source)) +
                                 "\nDeletionDate=" + deletion_date() + "\n";
        const int error =
            platform::write_new_file(info, text, fs::perms::owner_read | fs::perms::owner_write, false);
        if (error == EEXIST) {
            continue;
        }
        if (error != 0) {
            fs::remove(info, ec);
            return false;
        }
        const fs::path target = trash / "files" / platform::from_utf8(name);
        if (fs::exists(fs::symlink_status(target, ec))) {
            fs::remove(info, ec);
            continue;
        }
        fs::rename(source, target, ec);
        if (ec) {
            // Another file system: the file stays where it is rather than being deleted.
            fs::remove(info, ec);
            return false;
        }
        return true;
    }
    return false;
}

} // namespace qv
