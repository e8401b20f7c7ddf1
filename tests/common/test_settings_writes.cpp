// config.ini written several keys at a time (the window's grouped settings) and from
// two threads at once, and the locations resolved once at start that the workers use
// whatever the environment says later.

#include "common/context.h"
#include "common/gbk.h"
#include "common/locations.h"
#include "common/paths.h"
#include "common/profile.h"
#include "common/settings.h"
#include "tests/support/posix_shim.h"
#include "tests/support/temp_data_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace qv::settings_writes {
namespace {

namespace fs = std::filesystem;

std::string file_bytes(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void put_bytes(const fs::path& p, const std::string& bytes)
{
    std::ofstream out(p, std::ios::binary);
    out << bytes;
}

const GbkText kSection = utf8_to_gbk("配置");

struct GroupCase
{
    const char* name;
    std::string before; // the file's bytes; empty: no file
    std::vector<ProfileEntry> entries;
};

std::ostream& operator<<(std::ostream& out, const GroupCase& c)
{
    return out << c.name;
}

class GroupedWrite : public ::testing::TestWithParam<GroupCase>
{
protected:
    test::TempDataDir data_;
};

// One rewrite with every key gives the bytes that one rewrite per key gave.
TEST_P(GroupedWrite, SameFileAsOneWritePerKey)
{
    const GroupCase& c = GetParam();
    const fs::path grouped = data_.path() / "grouped.ini";
    const fs::path single = data_.path() / "single.ini";
    if (!c.before.empty()) {
        put_bytes(grouped, c.before);
        put_bytes(single, c.before);
    }
    ASSERT_TRUE(write_settings(grouped, c.entries));
    for (const ProfileEntry& e : c.entries) {
        ASSERT_TRUE(write_profile_string(single, kSection, e.key, e.value));
    }
    EXPECT_EQ(file_bytes(grouped), file_bytes(single));
    for (const ProfileEntry& e : c.entries) {
        // The last value of a key given twice is the one kept; a line break is a space.
        GbkText last;
        for (const ProfileEntry& later : c.entries) {
            if (later.key == e.key) {
                last = later.value;
            }
        }
        std::replace(last.begin(), last.end(), '\r', ' ');
        std::replace(last.begin(), last.end(), '\n', ' ');
        EXPECT_EQ(read_profile_string(grouped, kSection, e.key), last);
    }
}

const std::string kOtherSections = "; kept\r\n[" + utf8_to_gbk("配置") + "]\r\n" + utf8_to_gbk("包含追评") +
                                   "=" + utf8_to_gbk("假") + "\r\nzz=1\r\n\r\n[other]\r\n" +
                                   utf8_to_gbk("包含追评") + "=x\r\n";

INSTANTIATE_TEST_SUITE_P(
    Settings, GroupedWrite,
    ::testing::Values(
        GroupCase{"NoFileYet",
                  "",
                  {{utf8_to_gbk("采集多页评论"), utf8_to_gbk("真")}, {utf8_to_gbk("评论页数"), "5"}}},
        GroupCase{"KeysAmongOtherSections",
                  kOtherSections,
                  {{utf8_to_gbk("包含追评"), utf8_to_gbk("真")},
                   {utf8_to_gbk("去除重复评论"), utf8_to_gbk("真")},
                   {"zz", "2"}}},
        GroupCase{"KeyGivenTwice",
                  kOtherSections,
                  {{utf8_to_gbk("二维码大小"), "3"}, {"zz", "9"}, {utf8_to_gbk("二维码大小"), "6"}}},
        GroupCase{"LineBreakInAValue", "", {{utf8_to_gbk("文案模板"), "a\r\nb\n[x]"}, {"k", "v"}}}),
    [](const ::testing::TestParamInfo<GroupCase>& info) { return std::string(info.param.name); });

// Two threads rewriting config.ini at once (the file worker and a window's own write)
// lose none of each other's keys.
TEST(SettingsWrites, TwoThreadsAtOnceKeepEveryKey)
{
    test::TempDataDir data;
    const fs::path file = data.path() / "config.ini";
    constexpr int kEach = 40;
    const auto writer = [&file](char who) {
        for (int i = 0; i < kEach; ++i) {
            const GbkText key = std::string(1, who) + std::to_string(i);
            ASSERT_TRUE(write_settings(file, {{key, "v"}}));
        }
    };
    std::thread a(writer, 'a');
    std::thread b(writer, 'b');
    a.join();
    b.join();
    for (const char who : {'a', 'b'}) {
        for (int i = 0; i < kEach; ++i) {
            EXPECT_EQ(read_profile_string(file, kSection, std::string(1, who) + std::to_string(i)), "v")
                << who << i;
        }
    }
}

class EnvironmentVariable final
{
public:
    EnvironmentVariable(const char* name, const std::string& value) : name_(name)
    {
        if (const char* old = std::getenv(name)) {
            old_ = old;
            had_ = true;
        }
        ::setenv(name, value.c_str(), 1);
    }
    ~EnvironmentVariable()
    {
        if (had_) {
            ::setenv(name_, old_.c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }
    EnvironmentVariable(const EnvironmentVariable&) = delete;
    EnvironmentVariable& operator=(const EnvironmentVariable&) = delete;

private:
    const char* name_;
    std::string old_;
    bool had_ = false;
};

// Once the program has resolved its locations, a change of the environment (the web
// engine's start points XDG_DATA_HOME elsewhere for a moment) moves no file of a worker.
TEST(Locations, ResolvedOnceThenTheEnvironmentIsNotRead)
{
    test::TempDataDir data;
    const fs::path config = data.path() / "config.ini";
    EnvironmentVariable named("QUORVIX_CONFIG", config.string());
    EnvironmentVariable extra("QUORVIX_EXTRA_CA_FILE", "/ca.pem");
    const ScopedCoreContext resolved(resolved_core_context());
    EXPECT_EQ(current_locations().data_dir, data.path());
    EXPECT_TRUE(current_locations().self_contained);
    EXPECT_EQ(current_locations().extra_ca_file, fs::path("/ca.pem"));

    const fs::path elsewhere = data.path() / "elsewhere";
    EnvironmentVariable moved("QUORVIX_DATA_DIR", elsewhere.string());
    EnvironmentVariable movedConfig("QUORVIX_CONFIG", (elsewhere / "config.ini").string());
    EnvironmentVariable dataHome("XDG_DATA_HOME", (elsewhere / "share").string());
    std::thread worker([&] {
        EXPECT_EQ(native_path("C:\\Quorvix\\1.jpg"), data.drive_c() / "Quorvix" / "1.jpg");
        EXPECT_EQ(data_dir(), data.path());
        EXPECT_EQ(settings_file(), config);
        EXPECT_TRUE(write_setting("k", "v"));
    });
    worker.join();
    EXPECT_EQ(read_profile_string(config, kSection, "k"), "v");
    EXPECT_FALSE(fs::exists(elsewhere));
}

// Without locations installed (a part used on its own, a test that names its data
// folder), each use follows the environment as it is.
TEST(Locations, WithoutInstalledOnesTheEnvironmentDecides)
{
    ASSERT_FALSE(core_context().locations.has_value());
    test::TempDataDir first;
    EXPECT_EQ(native_path("C:\\a"), first.drive_c() / "a");
    {
        test::TempDataDir second;
        EXPECT_EQ(native_path("C:\\a"), second.drive_c() / "a");
    }
}

} // namespace
} // namespace qv::settings_writes
