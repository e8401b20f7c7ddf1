/*
 * Folder routines over program paths. Each one turns the path into a native one with native_path
 * before it touches the file system, and it reports failure by its return value through
 * std::error_code, not by exceptions. Deletion moves single files only. clear_folder first checks
 * the folder with is_safe_folder_path, then collects the matching plain files and hands each one
 * to recycle_native. recycle_native sends the file to a named trash folder when one is set and to
 * the platform's recycle bin otherwise.
 */
#include "common/folders.h"

#include "common/context.h"
#include "common/gbk.h"
#include "common/locations.h"
#include "common/paths.h"
#include "common/platform.h"
#include "common/trash_folder.h"

#include <optional>

namespace qv {

namespace fs = std::filesystem;

namespace {

// The trash named for the process, if any: the context's, or a self-contained data
// folder's own (tests, a portable copy). Else files go to the system's recycle bin.
std::optional<fs::path> named_trash_dir()
{
    // The context's trash comes first; a self-contained data folder's Trash is used only when the
    // context names none.
    if (const fs::path& installed = core_context().trash_dir; !installed.empty()) {
        return installed;
    }
    if (const Locations locations = current_locations(); locations.self_contained) {
        return locations.data_dir / "Trash";
    }
    return std::nullopt;
}

bool is_native_absolute(std::string_view path)
{
    return !path.empty() && path[0] == '/';
}

// The root and the home folder must never be emptied, however they are spelled.
bool is_protected_native(const fs::path& p)
{
    std::error_code ec;
    // weakly_canonical resolves links and "..", so "/home/u/../u" still matches the home folder;
    // when it fails, the path is compared as given.
    const fs::path resolved = fs::weakly_canonical(p, ec);
    const fs::path& check = ec ? p : resolved;
    if (check == check.root_path()) {
        return true;
    }
    if (const fs::path home = platform::home_dir(); !home.empty()) {
        const fs::path home_path = fs::weakly_canonical(home, ec);
        if (!ec && check == home_path) {
            return true;
        }
    }
    return false;
}

bool matches_filter(const std::string& name, const std::string& filter)
{
    if (filter == "*.*" || filter == "*") {
        return true;
    }
    return platform::name_matches(name, filter);
}

} // namespace

bool folder_is_empty(std::string_view path)
{
    std::error_code ec;
    const fs::path p = native_path(path);
    // The && chain stops early, so a missing path never reaches is_empty, and a folder whose
    // listing fails reports false.
    return fs::is_directory(p, ec) && fs::is_empty(p, ec) && !ec;
}

bool make_folder_path(std::string_view path)
{
    std::error_code ec;
    const fs::path p = native_path(path);
    fs::create_directories(p, ec);
    return fs::is_directory(p, ec);
}

void ensure_folder(std::string_view path)
{
    // An existing empty folder needs nothing; otherwise create_directories makes whatever is
    // missing and leaves an existing folder's files alone.
    if (!folder_is_empty(path)) {
        make_folder_path(path);
    }
}

bool file_exists(std::string_view path)
{
    if (path.empty()) {
        return false;
    }
    std::error_code ec;
    return fs::exists(native_path(path), ec);
}

bool is_safe_folder_path(std::string_view path, bool refuse_root)
{
    if (is_native_absolute(path)) {
        return !refuse_root || !is_protected_native(native_path(path));
    }
    GbkText copy(path);
    // Doubled separators collapse first, so "C:\\" reduces to "C:\" and counts as the three-byte
    // drive root in the checks below.
    while (contains(copy, "\\\\")) {
        copy = replace_all(copy, "\\\\", "\\");
    }
    while (contains(copy, "//")) {
        copy = replace_all(copy, "//", "/");
    }
    if (copy.empty()) {
        return false;
    }
    // Clearing bit 0x20 upper-cases an ASCII letter, so 'c' and 'C' both pass as a drive letter.
    const char first = static_cast<char>(copy[0] & ~0x20);
    if (first < 'A' || first > 'Z') {
        return false;
    }
    if (!contains(copy, ":\\") && !contains(copy, ":/")) {
        return false;
    }
    if (refuse_root && copy.size() == 3) {
        return false;
    }
    // A drive folder is mapped below the data folder; one that resolves to the
    // drive's own root (through "..", say) is a root as well.
    if (refuse_root && is_drive_path(copy)) {
        const fs::path mapped = native_path(copy);
        const fs::path drive_root = native_path(copy.substr(0, 2));
        std::error_code ec;
        if (fs::weakly_canonical(mapped, ec) == fs::weakly_canonical(drive_root, ec)) {
            return false;
        }
        if (is_protected_native(mapped)) {
            return false;
        }
    }
    return true;
}

namespace {

bool recycle_native(fs::path source)
{
    std::error_code ec;
    if (!source.is_absolute()) {
        source = fs::absolute(source, ec);
    }
    const auto status = fs::symlink_status(source, ec);
    // symlink_status judges a link itself, so a link is moved as a file, while a folder or a path
    // whose status cannot be read is refused.
    if (ec || !fs::exists(status) || fs::is_directory(status)) {
        return false;
    }
    if (const std::optional<fs::path> trash = named_trash_dir()) {
        return move_to_trash_folder(source, *trash);
    }
    return platform::recycle(source);
}

} // namespace

bool recycle_file(std::string_view path, int /*options*/)
{
    return recycle_native(native_path(path));
}

void clear_folder(std::string_view folder, std::string_view filter, const std::function<bool()>& stop)
{
    GbkText f(folder);
    if (f.empty() || f.back() != '\\') {
        f.push_back('\\');
    }
    GbkText g = filter.empty() ? GbkText("*.*") : GbkText(filter);
    if (!is_safe_folder_path(f, true)) {
        return;
    }
    std::error_code ec;
    const fs::path dir = native_path(f);
    if (!fs::is_directory(dir, ec)) {
        return;
    }
    const std::string pattern = gbk_to_utf8(g);
    std::vector<fs::path> files;
    // All matches are gathered before any is moved, so the listing is never read while files are
    // leaving the folder; an error ends the listing early.
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path entry = it->path();
        const auto link_status = fs::symlink_status(entry, ec);
        if (ec || fs::is_directory(link_status)) {
            continue;
        }
        // A link to a folder counts as a folder; a link to a file goes itself,
        // never what it points at.
        if (fs::is_symlink(link_status) && fs::is_directory(fs::status(entry, ec))) {
            continue;
        }
        // The name is turned into UTF-8 to be matched against the filter, which was converted from
        // GBK above.
        if (!matches_filter(platform::to_utf8(entry.filename()), pattern)) {
            continue;
        }
        files.push_back(entry);
    }
    for (const auto& file : files) {
        if (stop && stop()) {
            return;
        }
        recycle_native(file);
    }
}

} // namespace qv
