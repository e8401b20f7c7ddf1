#pragma once
// A temporary data folder for one test: QUORVIX_DATA_DIR points at it while the
// object lives, so every program path ("C:\\...") lands inside it.

#include "tests/support/posix_shim.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace qv::test {

class TempDataDir final
{
public:
    TempDataDir()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "quorvix-test-XXXXXX").string();
        if (char* made = ::mkdtemp(pattern.data())) {
            path_ = made;
        }
        const char* old = std::getenv("QUORVIX_DATA_DIR");
        if (old) {
            old_ = old;
            had_old_ = true;
        }
        ::setenv("QUORVIX_DATA_DIR", path_.c_str(), 1);
    }
    ~TempDataDir()
    {
        if (had_old_) {
            ::setenv("QUORVIX_DATA_DIR", old_.c_str(), 1);
        } else {
            ::unsetenv("QUORVIX_DATA_DIR");
        }
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TempDataDir(const TempDataDir&) = delete;
    TempDataDir& operator=(const TempDataDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // The native folder behind drive C:.
    std::filesystem::path drive_c() const { return path_ / "drives" / "c"; }

private:
    std::filesystem::path path_;
    std::string old_;
    bool had_old_ = false;
};

} // namespace qv::test
