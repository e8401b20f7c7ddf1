#pragma once
// What the fuzz targets share: the input cut into parts, a place for files, and the way
// a broken property is reported (an abort, which libFuzzer and the replay both catch).

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

namespace qv::fuzz {

// Every part but the last is a length byte followed by that many bytes; the last part
// is whatever remains. Missing bytes read as zero, so any input is a valid one.
class Input final
{
public:
    Input(const std::uint8_t* data, std::size_t size) : rest_(reinterpret_cast<const char*>(data), size) {}

    std::uint8_t byte()
    {
        if (rest_.empty()) {
            return 0;
        }
        const auto b = static_cast<std::uint8_t>(rest_.front());
        rest_.remove_prefix(1);
        return b;
    }

    std::string part()
    {
        const std::size_t n = byte();
        const std::string_view p = rest_.substr(0, n);
        rest_.remove_prefix(p.size());
        return std::string(p);
    }

    // Eight bytes, little end first.
    std::int64_t number()
    {
        std::uint64_t v = 0;
        for (int i = 0; i < 8; ++i) {
            v |= std::uint64_t(byte()) << (8 * i);
        }
        return static_cast<std::int64_t>(v);
    }

    std::string rest()
    {
        const std::string r(rest_);
        rest_ = {};
        return r;
    }

private:
    std::string_view rest_;
};

// A folder of this process's own, on a memory file system where there is one.
inline const std::filesystem::path& scratch_dir()
{
    static const std::filesystem::path dir = [] {
        std::error_code ec;
        const std::filesystem::path base = std::filesystem::is_directory("/dev/shm", ec)
                                               ? "/dev/shm"
                                               : std::filesystem::temp_directory_path();
        std::string pattern = (base / "quorvix-fuzz-XXXXXX").string();
        const char* made = ::mkdtemp(pattern.data());
        if (!made) {
            std::perror("mkdtemp");
            std::abort();
        }
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(scratch_dir(), ignored);
        });
        return std::filesystem::path(made);
    }();
    return dir;
}

[[noreturn]] inline void broken(const char* property, std::string_view detail = {})
{
    std::fprintf(stderr, "property broken: %s\n", property);
    if (!detail.empty()) {
        std::fprintf(stderr, "  %.*s\n", int(detail.size()), detail.data());
    }
    std::abort();
}

inline void check(bool holds, const char* property, std::string_view detail = {})
{
    if (!holds) {
        broken(property, detail);
    }
}

} // namespace qv::fuzz
