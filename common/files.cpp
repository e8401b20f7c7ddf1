#include "common/files.h"

#include "common/paths.h"

#include <cstdio>
#include <fstream>
#include <random>
#include <system_error>

namespace qv {

namespace fs = std::filesystem;

Bytes read_file(std::string_view path)
{
    std::ifstream in(native_path(path), std::ios::binary);
    if (!in) {
        return {};
    }
    // A folder opens like a file here, and the stream buffer throws on the first read.
    try {
        return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    } catch (const std::ios_base::failure&) {
        return {};
    }
}

bool write_file(std::string_view path, std::string_view bytes)
{
    return write_native_file(native_path(path), bytes);
}

bool write_native_file(const fs::path& target, std::string_view bytes)
{
    std::error_code ec;
    if (fs::is_directory(target, ec)) {
        return false;
    }
    fs::path temp = target;
    temp += ".part" + std::to_string(std::random_device{}() % 100000);
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out) {
            return false;
        }
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        out.flush();
        if (!out) {
            out.close();
            fs::remove(temp, ec);
            return false;
        }
    }
    fs::rename(temp, target, ec);
    if (ec) {
        fs::remove(temp, ec);
        return false;
    }
    return true;
}

bool write_file(std::string_view path, const Bytes& bytes)
{
    return write_file(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

bool delete_file(std::string_view path)
{
    std::error_code ec;
    const fs::path p = native_path(path);
    if (fs::is_directory(fs::symlink_status(p, ec))) {
        return false;
    }
    return fs::remove(p, ec);
}

} // namespace qv
