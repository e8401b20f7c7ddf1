#pragma once
// An empty folder of one test's own under the system's temporary folder, removed with
// everything in it when the object goes.

#include <filesystem>
#include <random>
#include <string>
#include <system_error>

namespace qv::test {

class TempFolder final
{
public:
    // `prefix` starts the folder's name, so a folder left behind by a killed run says whose
    // it is.
    explicit TempFolder(const std::string& prefix = "quorvix-test-")
    {
        std::random_device random;
        path_ = std::filesystem::temp_directory_path() / (prefix + std::to_string(random()));
        std::filesystem::create_directories(path_);
    }
    ~TempFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

} // namespace qv::test
