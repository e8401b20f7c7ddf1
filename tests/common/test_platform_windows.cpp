// What only Windows does: program paths name the real drives, and texts cross to the
// system as UTF-16. Built into the suite on Windows alone (tests/common/CMakeLists.txt).

#include "common/gbk.h"
#include "common/paths.h"
#include "common/platform.h"
#include "common/settings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace qv {
namespace {

namespace fs = std::filesystem;

// An environment variable changed for one test.
class ScopedEnv final
{
public:
    // The old value is kept as an optional, so an unset variable is told apart from an empty one;
    // name_ keeps only the pointer, so the name must outlive the object.
    ScopedEnv(const wchar_t* name, const wchar_t* value) : name_(name)
    {
        if (const wchar_t* old = _wgetenv(name)) {
            old_ = old;
        }
        _wputenv_s(name, value); // "" removes it
    }
    // Without an old value, "" removes the variable again.
    ~ScopedEnv() { _wputenv_s(name_, old_ ? old_->c_str() : L""); }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const wchar_t* name_;
    std::optional<std::wstring> old_;
};

// name labels the case in test names and output; program_utf8 is turned into GBK before
// native_path sees it.
struct DrivePath
{
    const char* name;
    const char* program_utf8;
    const wchar_t* native;
};

void PrintTo(const DrivePath& c, std::ostream* os)
{
    *os << c.name;
}

class RealDrives : public testing::TestWithParam<DrivePath>
{
};

TEST_P(RealDrives, ProgramPathsNameTheDriveItself)
{
    const ScopedEnv no_data_folder(L"QUORVIX_DATA_DIR", L"");
    // With QUORVIX_DATA_DIR removed, drive paths are expected to map onto the real drives, not a
    // data folder.
    EXPECT_EQ(native_path(utf8_to_gbk(GetParam().program_utf8)).native(), std::wstring(GetParam().native));
}

// The cases check that "c:" becomes "C:", that "/" and "//" become one "\", and that ".." stops at
// the root: "C:\..\..\Quorvix\.\p.txt" gives "C:\Quorvix\p.txt".
INSTANTIATE_TEST_SUITE_P(
    Paths, RealDrives,
    testing::Values(DrivePath{"WorkFolder", "C:\\Quorvix\\原图\\1.jpg", L"C:\\Quorvix\\原图\\1.jpg"},
                    DrivePath{"LowerCaseDrive", "c:\\t.txt", L"C:\\t.txt"},
                    DrivePath{"OtherDriveAndSlashes", "D:/合成图//a.gif", L"D:\\合成图\\a.gif"},
                    DrivePath{"DotsStopAtTheRoot", "C:\\..\\..\\Quorvix\\.\\p.txt", L"C:\\Quorvix\\p.txt"}),
    [](const testing::TestParamInfo<DrivePath>& info) { return std::string(info.param.name); });

TEST(WideTexts, CrossBothWaysWhole)
{
    // Outside every single-byte code page, and outside the basic plane.
    const std::string utf8 = "合成图 \xF0\x9F\x98\x80 é";
    const fs::path path = platform::from_utf8(utf8);
    // The emoji lies outside the basic plane, so it needs a surrogate pair in UTF-16, and it must
    // survive the round trip intact.
    EXPECT_EQ(path.native(), L"合成图 \U0001F600 é");
    EXPECT_EQ(platform::to_utf8(path), utf8);
}

TEST(UserFolders, FollowTheSystemsVariables)
{
    const ScopedEnv local(L"LOCALAPPDATA", L"C:\\用户\\Local");
    const ScopedEnv roaming(L"APPDATA", L"C:\\用户\\Roaming");
    const ScopedEnv no_data_folder(L"QUORVIX_DATA_DIR", L"");
    // The data folder follows LOCALAPPDATA and the config folder follows APPDATA, each with
    // "quorvix" appended.
    EXPECT_EQ(data_dir().native(), L"C:\\用户\\Local\\quorvix");
    EXPECT_EQ(platform::default_config_dir().native(), L"C:\\用户\\Roaming\\quorvix");
}

TEST(Processes, ThisOneRunsAndAnUnknownOneHasEnded)
{
    EXPECT_FALSE(platform::process_has_ended(platform::process_id()));
    EXPECT_TRUE(platform::process_has_ended(0x7FFFFFF0));
}

} // namespace
} // namespace qv
