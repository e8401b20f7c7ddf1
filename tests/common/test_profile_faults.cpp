// The settings file when the file system works against it: a folder under its name, a
// disk that fills during the rewrite, a file that cannot be read.

#include "common/gbk.h"
#include "common/profile.h"
#include "tests/support/posix_shim.h"
#include "tests/support/temp_data_dir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <functional>
#include <memory>

namespace qv {
namespace {

namespace fs = std::filesystem;

std::string file_bytes(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

const GbkText kSection = utf8_to_gbk("配置");
const GbkText kFolderKey = utf8_to_gbk("保存路径");
const GbkText kHeaderKey = utf8_to_gbk("评语头");
const GbkText kAutoClearKey = utf8_to_gbk("zdqkhct.选中");
// The review header is the edited key; the key after it is the one read back at start.
const std::string kSettings = "[" + kSection + "]\r\n" + kFolderKey + "=" + utf8_to_gbk("D:\\我的图片") +
                              "\r\n" + kHeaderKey + "=" + utf8_to_gbk("好评") + "\r\n" + kAutoClearKey + "=" +
                              utf8_to_gbk("真") + "\r\n";

// Undoes a fault when it goes.
using Fault = std::unique_ptr<void, std::function<void(void*)>>;

Fault undo(std::function<void()> f)
{
    return Fault(reinterpret_cast<void*>(1), [f = std::move(f)](void*) { f(); });
}

// The name is a folder's.
Fault folder_under_the_name(const fs::path& ini)
{
    fs::remove(ini);
    fs::create_directory(ini);
    return undo([] {});
}

// Files may grow to 16 bytes only: any write beyond fails as on a full disk.
Fault disk_fills(const fs::path&)
{
    rlimit old{};
    ::getrlimit(RLIMIT_FSIZE, &old);
    rlimit small = old;
    small.rlim_cur = 16;
    const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    ::setrlimit(RLIMIT_FSIZE, &small);
    return undo([old, old_handler] {
        ::setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, old_handler);
    });
}

// Mode 0200: its owner may write it but not read it. Root reads anything, so as root the
// file and its folder are given to "nobody" and the test acts as "nobody" meanwhile.
Fault write_only(const fs::path& ini)
{
    fs::permissions(ini, fs::perms::owner_write);
    if (::geteuid() != 0) {
        return undo([ini] { fs::permissions(ini, fs::perms::owner_read | fs::perms::owner_write); });
    }
    constexpr uid_t kNobody = 65534;
    EXPECT_EQ(::chown(ini.c_str(), kNobody, kNobody), 0);
    EXPECT_EQ(::chown(ini.parent_path().c_str(), kNobody, kNobody), 0);
    EXPECT_EQ(::seteuid(kNobody), 0);
    return undo([ini] {
        EXPECT_EQ(::seteuid(0), 0);
        fs::permissions(ini, fs::perms::owner_read | fs::perms::owner_write);
    });
}

struct SettingsFaultCase
{
    const char* name;
    std::function<Fault(const fs::path&)> make;
    ProfileWrite::Failure failure;
    bool readable; // the settings still read while the fault lasts
};

void PrintTo(const SettingsFaultCase& c, std::ostream* os)
{
    *os << c.name;
}

class SettingsFault : public ::testing::TestWithParam<SettingsFaultCase>
{
};

TEST_P(SettingsFault, NeitherThrowsNorLosesAKey)
{
    const auto& c = GetParam();
    test::TempDataDir data;
    const fs::path ini = data.path() / "config.ini";
    std::ofstream(ini, std::ios::binary) << kSettings;

    ProfileWrite result;
    {
        const Fault fault = c.make(ini);
        EXPECT_EQ(read_profile_string(ini, kSection, kAutoClearKey), c.readable ? utf8_to_gbk("真") : "");
        result = write_profile_string(ini, kSection, kHeaderKey, utf8_to_gbk("非常好的评价，下次再来"));
    }
    EXPECT_FALSE(result);
    EXPECT_EQ(result.failure, c.failure);
    EXPECT_NE(result.error, 0);
    if (fs::is_directory(ini)) {
        EXPECT_TRUE(fs::is_empty(ini));
    } else {
        EXPECT_EQ(file_bytes(ini), kSettings); // byte for byte: nothing cut, nothing dropped
    }
    // No temporary file is left behind.
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(data.path())) {
        ++entries;
    }
    EXPECT_EQ(entries, 1u);
}

INSTANTIATE_TEST_SUITE_P(Cases, SettingsFault,
                         ::testing::Values(SettingsFaultCase{"folder_under_the_name", folder_under_the_name,
                                                             ProfileWrite::Failure::Folder, false},
                                           SettingsFaultCase{"disk_fills_during_the_rewrite", disk_fills,
                                                             ProfileWrite::Failure::Unwritable, true},
                                           SettingsFaultCase{"file_cannot_be_read", write_only,
                                                             ProfileWrite::Failure::Unreadable, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SettingsRewrite, KeepsTheFilesModeAndWritesThroughALink)
{
    test::TempDataDir data;
    const fs::path real = data.path() / "real.ini";
    const fs::path ini = data.path() / "config.ini";
    std::ofstream(real, std::ios::binary) << kSettings;
    fs::permissions(real, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    fs::create_symlink(real, ini);

    ASSERT_TRUE(write_profile_string(ini, kSection, kAutoClearKey, utf8_to_gbk("假")));
    EXPECT_TRUE(fs::is_symlink(ini));
    EXPECT_EQ(fs::status(real).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(read_profile_string(ini, kSection, kAutoClearKey), utf8_to_gbk("假"));
    EXPECT_EQ(read_profile_string(ini, kSection, kHeaderKey), utf8_to_gbk("好评"));
}

} // namespace
} // namespace qv
