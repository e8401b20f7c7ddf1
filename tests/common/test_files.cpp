/*
 * Exercises the file layer that sits between GBK drive-letter paths and the real file system:
 * every test first creates a TempDataDir, and native_path then maps "C:" to its drive_c() folder
 * and other letters to drives/<letter>. Paths are built in UTF-8 and passed through utf8_to_gbk,
 * and results are turned back with gbk_to_utf8 or compared as native UTF-8 names. Writes go
 * through a temporary ".qvpart" file beside the target, reads of whole files stop at a byte limit,
 * and clearing a folder moves its files into data.path()/Trash with a trashinfo record. Further
 * tests cover INI profile strings, one-month date steps, site host overrides, the picture-server
 * address check and the GBK switch words.
 */
#include "common/clock.h"
#include "common/files.h"
#include "common/folders.h"
#include "common/gbk.h"
#include "common/paths.h"
#include "common/profile.h"
#include "common/settings.h"
#include "common/sites.h"
#include "tests/support/posix_shim.h"
#include "tests/support/temp_data_dir.h"

#include <csignal>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>

namespace qv {
namespace {

namespace fs = std::filesystem;

// Creates missing parent folders, then writes content in binary so zero bytes and CRLF stay as
// given; the default content keeps the file non-empty.
void touch(const fs::path& p, const std::string& content = "x")
{
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << content;
}

std::string slurp(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    // Reads every byte in binary mode; a missing file yields an empty string.
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Chinese names go to the file system as themselves (UTF-16 on Windows, whatever the code
// page), and come back the same way.
TEST(Files, ChineseNamesReachTheFileSystemWhole)
{
    test::TempDataDir data;
    // The GBK path must reach the file system as UTF-8 names, which the listing below checks byte
    // for byte.
    ASSERT_TRUE(make_folder_path(utf8_to_gbk("C:\\Quorvix\\合成图")));
    ASSERT_TRUE(write_file(utf8_to_gbk("C:\\Quorvix\\合成图\\优惠券.bmp"), "card"));
    EXPECT_EQ(slurp(data.drive_c() / "Quorvix" / u8"合成图" / u8"优惠券.bmp"), "card");
    std::vector<std::string> names; // as UTF-8
    for (const auto& entry : fs::directory_iterator(data.drive_c() / "Quorvix" / u8"合成图")) {
        // u8string gives the name's UTF-8 bytes regardless of the locale, so they can be compared
        // as a std::string.
        const std::u8string name = entry.path().filename().u8string();
        names.emplace_back(name.begin(), name.end());
    }
    EXPECT_EQ(names, std::vector<std::string>{"优惠券.bmp"});
    const Bytes back = read_file(utf8_to_gbk("C:\\Quorvix\\合成图\\优惠券.bmp"));
    EXPECT_EQ(std::string(back.begin(), back.end()), "card");
}

TEST(NativePath, MapsDrivePathsIntoTheDataFolder)
{
    test::TempDataDir data;
    const GbkText photo = utf8_to_gbk("C:\\Quorvix\\原图\\1.jpg");
    EXPECT_EQ(native_path(photo), data.drive_c() / "Quorvix" / u8"原图" / "1.jpg");
    // The drive letter is case-insensitive.
    EXPECT_EQ(native_path("c:\\p.txt"), native_path("C:\\p.txt"));
    // Forward slashes and doubled separators are accepted and a trailing separator is dropped.
    EXPECT_EQ(native_path("C:/a//b\\"), data.drive_c() / "a" / "b");
    // ".." never climbs above the drive's root.
    EXPECT_EQ(native_path("C:\\..\\..\\etc\\passwd"), data.drive_c() / "etc" / "passwd");
    // Drives other than C are mapped under drives/ with the letter in lower case.
    EXPECT_EQ(native_path("D:\\x"), data.path() / "drives" / "d" / "x");
    // A native absolute path is used as it is.
    EXPECT_EQ(native_path(utf8_to_gbk("/home/me/合成图")), fs::path(u8"/home/me/合成图"));
}

TEST(Files, WriteReplacesAndReadsBackWhole)
{
    test::TempDataDir data;
    ASSERT_TRUE(make_folder_path("C:\\Quorvix"));
    // Seven bytes with a zero inside; the second write of one byte must replace the file entirely
    // and leave no tail of the first.
    EXPECT_TRUE(write_file("C:\\Quorvix\\a.bin", std::string("one\0two", 7)));
    EXPECT_TRUE(write_file("C:\\Quorvix\\a.bin", std::string("2")));
    EXPECT_EQ(read_file("C:\\Quorvix\\a.bin"), (Bytes{'2'}));
    // A file that cannot be read gives empty Bytes rather than an error.
    EXPECT_TRUE(read_file("C:\\Quorvix\\missing.bin").empty());
    // No folder: nothing written and no stray temporary file.
    EXPECT_FALSE(write_file("C:\\nowhere\\a.bin", std::string("x")));
    EXPECT_FALSE(fs::exists(data.drive_c() / "nowhere"));
}

// The one whole-file reader: a file within its limit comes back byte for byte; what cannot
// be read, or is larger than the limit, is nullopt, never part of it.
struct WholeReadCase
{
    const char* name;
    // Builds the case's file inside the temporary folder and returns the path to read.
    std::function<fs::path(const fs::path& dir)> make;
    std::uintmax_t limit;
    // nullopt where the read must be refused; otherwise the exact content.
    std::optional<std::string> expected;
};

class ReadWhole : public ::testing::TestWithParam<WholeReadCase>
{
};

TEST_P(ReadWhole, GivesTheWholeFileOrNothing)
{
    test::TempDataDir data;
    const fs::path file = GetParam().make(data.path());
    // read_native_file compares its result to an optional<string>, so a refusal can be told apart
    // from an empty file.
    EXPECT_EQ(read_native_file(file, GetParam().limit), GetParam().expected);
}

// 204807 bytes, so the limit is checked over several reads and not just one.
const std::string kBig(200 * 1024 + 7, '\x5A'); // more than one read piece

// A file exactly at the limit is read, one byte more is refused, so the limit is inclusive.
// Missing paths and folders give nullopt, and /dev/zero under a limit of 1000 ends in nullopt
// instead of reading forever.
INSTANTIATE_TEST_SUITE_P(
    Files, ReadWhole,
    ::testing::Values(
        WholeReadCase{"zero_bytes_kept",
                      [](const fs::path& d) {
                          touch(d / "z", std::string("a\0b", 3));
                          return d / "z";
                      },
                      kNoReadLimit, std::string("a\0b", 3)},
        WholeReadCase{"empty_file",
                      [](const fs::path& d) {
                          touch(d / "e", "");
                          return d / "e";
                      },
                      kNoReadLimit, std::string()},
        WholeReadCase{"exactly_the_limit",
                      [](const fs::path& d) {
                          touch(d / "b", kBig);
                          return d / "b";
                      },
                      kBig.size(), kBig},
        WholeReadCase{"one_byte_over_the_limit",
                      [](const fs::path& d) {
                          touch(d / "b", kBig);
                          return d / "b";
                      },
                      kBig.size() - 1, std::nullopt},
        WholeReadCase{"missing", [](const fs::path& d) { return d / "none"; }, kNoReadLimit, std::nullopt},
        WholeReadCase{"a_folder",
                      [](const fs::path& d) {
                          fs::create_directories(d / "f");
                          return d / "f";
                      },
                      kNoReadLimit, std::nullopt},
        // A special file tells no size: the limit still holds while reading.
        WholeReadCase{"endless_special_file", [](const fs::path&) { return fs::path("/dev/zero"); }, 1000,
                      std::nullopt}),
    [](const ::testing::TestParamInfo<WholeReadCase>& info) { return std::string(info.param.name); });

// A write that cannot happen says why, in the words the notices show, and leaves the old
// file and no temporary behind.
struct WriteFault
{
    const char* name;
    // Sets up the fault around target and returns a function that undoes it.
    std::function<std::function<void()>(const fs::path& target)> arrange; // answers the undo
    // The expected reason in UTF-8, compared after gbk_to_utf8.
    const char* reason;
};

void PrintTo(const WriteFault& fault, std::ostream* os)
{
    *os << fault.name;
}

class WriteFailure : public ::testing::TestWithParam<WriteFault>
{
};

TEST_P(WriteFailure, IsNamedAndKeepsTheOldFile)
{
    test::TempDataDir data;
    const fs::path folder = data.path() / "out";
    const fs::path target = folder / "a.bin";
    // The old content must survive the failed write.
    touch(target, "old");
    const auto undo = GetParam().arrange(target);
    // 4096 bytes, well past the 16-byte size limit the DiskFull case sets.
    const WriteResult result = write_native_file(target, std::string(4096, 'n'));
    // Undone right after the write and before any check, so the lowered size limit or the ignored
    // signal never reaches the rest of the test.
    undo();
    EXPECT_FALSE(result);
    EXPECT_EQ(gbk_to_utf8(result.reason()), GetParam().reason);
    // Only checked where the target is still a file; in NameIsAFolder it is a folder.
    if (fs::is_regular_file(target)) {
        EXPECT_EQ(slurp(target), "old");
    }
    // In FolderIsAFile the parent is a file, so there is nothing to list.
    if (!fs::is_directory(target.parent_path())) {
        return;
    }
    // Any entry other than the target is a leftover temporary file.
    for (const auto& entry : fs::directory_iterator(target.parent_path())) {
        EXPECT_EQ(entry.path().filename(), target.filename()) << "left behind: " << entry.path();
    }
}

INSTANTIATE_TEST_SUITE_P(Files, WriteFailure,
                         ::testing::Values(WriteFault{"DiskFull",
                                                      [](const fs::path&) -> std::function<void()> {
                                                          // Files may grow to 16 bytes only, as on a disk
                                                          // that is full.
                                                          rlimit old{};
                                                          ::getrlimit(RLIMIT_FSIZE, &old);
                                                          rlimit small = old;
                                                          small.rlim_cur = 16;
                                                          // With SIGXFSZ ignored, writing past the limit fails
                                                          // with an error instead of ending the process; the
                                                          // old handler is kept for the undo.
                                                          const auto handler = std::signal(SIGXFSZ, SIG_IGN);
                                                          ::setrlimit(RLIMIT_FSIZE, &small);
                                                          // Restores both the old size limit and the old
                                                          // handler.
                                                          return [old, handler] {
                                                              ::setrlimit(RLIMIT_FSIZE, &old);
                                                              std::signal(SIGXFSZ, handler);
                                                          };
                                                      },
                                                      "磁盘空间不足"},
                                           WriteFault{"FolderIsAFile",
                                                      [](const fs::path& target) -> std::function<void()> {
                                                          // Replaces the parent folder with a file of the same
                                                          // name.
                                                          fs::remove_all(target.parent_path());
                                                          touch(target.parent_path(),
                                                                "a file where the folder should be");
                                                          return [] {};
                                                      },
                                                      "文件夹不存在"},
                                           WriteFault{"NameIsAFolder",
                                                      [](const fs::path& target) -> std::function<void()> {
                                                          // The old file makes way for a folder of the same
                                                          // name.
                                                          fs::remove(target);
                                                          fs::create_directory(target);
                                                          return [] {};
                                                      },
                                                      "同名的文件夹已存在"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Files, LeftoversOfACrashedWriteGoAndALiveOnesStay)
{
    test::TempDataDir data;
    const fs::path folder = data.path() / "sweep";
    // A process id above any the kernel hands out: that writer is gone.
    const fs::path crashed = folder / ".a.bin.999999999-3.qvpart";
    // Carries this process's own id, so the sweep must take it as a write still in progress.
    const fs::path live = folder / (".b.bin." + std::to_string(::getpid()) + "-0.qvpart");
    // Lacks the name-pid-number pattern, so it is the user's own file and must not be swept.
    const fs::path users = folder / "notes.qvpart";
    touch(crashed);
    touch(live);
    touch(users);
    // The sweep runs as part of a write into the folder; no separate call is needed.
    ASSERT_TRUE(write_native_file(folder / "a.bin", std::string("new")));
    EXPECT_FALSE(fs::exists(crashed));
    EXPECT_TRUE(fs::exists(live));
    EXPECT_TRUE(fs::exists(users));
    EXPECT_EQ(slurp(folder / "a.bin"), "new");
}

TEST(Folders, EnsureFolderKeepsAnExistingFolderAndItsFiles)
{
    test::TempDataDir data;
    const fs::path kept = data.drive_c() / "Quorvix" / "keep.txt";
    touch(kept, "keep");
    // A trailing separator is accepted, and one file is enough to make the folder non-empty.
    EXPECT_FALSE(folder_is_empty("C:\\Quorvix\\"));
    ensure_folder("C:\\Quorvix\\");
    EXPECT_EQ(slurp(kept), "keep");
    // A missing folder is created empty.
    ensure_folder(utf8_to_gbk("C:\\Quorvix\\原图\\"));
    EXPECT_TRUE(folder_is_empty(utf8_to_gbk("C:\\Quorvix\\原图")));
    // file_exists is true for folders as well as files.
    EXPECT_TRUE(file_exists("C:\\Quorvix"));
    EXPECT_TRUE(file_exists("C:\\Quorvix\\keep.txt"));
    EXPECT_FALSE(file_exists("C:\\Quorvix\\none.txt"));
    // folder_is_empty is false both for a file and for a folder that does not exist.
    EXPECT_FALSE(folder_is_empty("C:\\Quorvix\\keep.txt"));
    EXPECT_FALSE(folder_is_empty("C:\\none"));
}

struct SafeCase
{
    const char* name;
    std::string path;
    // Whether a drive root counts as unsafe.
    bool refuse_root;
    bool safe;
};

void PrintTo(const SafeCase& c, std::ostream* os)
{
    *os << c.name;
}

class SafeFolderPath : public ::testing::TestWithParam<SafeCase>
{
};

TEST_P(SafeFolderPath, RefusesRootsAndNonDrivePaths)
{
    test::TempDataDir data;
    EXPECT_EQ(is_safe_folder_path(GetParam().path, GetParam().refuse_root), GetParam().safe);
}

// Paths are normalised before judging: "C:\\\\" collapses to the root, and a ".." back to the
// root, or "/tmp/..", counts as the root. The root passes only when refuse_root is false, and a
// path with neither drive and colon nor a leading "/" is refused.
INSTANTIATE_TEST_SUITE_P(
    Cases, SafeFolderPath,
    ::testing::Values(SafeCase{"save_folder", "C:\\Quorvix\\hc\\", true, true},
                      SafeCase{"drive_and_colon", "C:\\", true, false},
                      SafeCase{"doubled_backslashes_collapse", "C:\\\\", true, false},
                      SafeCase{"root_allowed_when_not_refused", "C:\\", false, true},
                      SafeCase{"forward_slashes", "d://x//", true, true},
                      SafeCase{"lone_backslash", "\\", true, false}, SafeCase{"empty", "", true, false},
                      SafeCase{"no_colon", "Quorvix\\", true, false},
                      SafeCase{"dots_back_to_the_root", "C:\\Quorvix\\..\\", true, false},
                      SafeCase{"native_root", "/", true, false},
                      SafeCase{"native_root_spelled_long", "/tmp/..", true, false},
                      SafeCase{"native_folder", "/tmp/x", true, true}),
    [](const auto& info) { return std::string(info.param.name); });

class ClearFolder : public ::testing::Test
{
protected:
    test::TempDataDir data;
    // Where the GBK path used in these tests is mapped.
    fs::path folder = data.drive_c() / "Quorvix" / u8"合成图";
    // The trash folder these tests expect clear_folder to use, with files/ and info/ inside.
    fs::path trash = data.path() / "Trash";
};

TEST_F(ClearFolder, RecyclesEveryFileDirectlyInsideAndKeepsSubFolders)
{
    touch(folder / "1.jpg", "one");
    touch(folder / ".hidden", "h");
    touch(folder / "sub" / "deep.jpg");
    // An empty filter matches every file, hidden ones included, and subfolders with their contents
    // stay.
    clear_folder(utf8_to_gbk("C:\\Quorvix\\合成图"), "");
    EXPECT_FALSE(fs::exists(folder / "1.jpg"));
    EXPECT_FALSE(fs::exists(folder / ".hidden"));
    EXPECT_TRUE(fs::exists(folder / "sub" / "deep.jpg"));
    // Recycled, not deleted: the trash holds the file and where it came from.
    EXPECT_EQ(slurp(trash / "files" / "1.jpg"), "one");
    // The whole path, percent-encoded UTF-8 with "/" between its parts (合成图/1.jpg at its end).
    const std::string info = slurp(trash / "info" / "1.jpg.trashinfo");
    // The Path line holds an absolute path.
    EXPECT_NE(info.find("\nPath=/"), std::string::npos);
    EXPECT_NE(info.find("/%E5%90%88%E6%88%90%E5%9B%BE/1.jpg\n"), std::string::npos);
}

TEST_F(ClearFolder, SameNameTwiceKeepsBothInTheTrash)
{
    touch(folder / "a.jpg", "first");
    // A trailing separator works too; the second file of the same name is kept as "a.jpg.2"
    // instead of overwriting the first.
    clear_folder(utf8_to_gbk("C:\\Quorvix\\合成图\\"), "*.jpg");
    touch(folder / "a.jpg", "second");
    clear_folder(utf8_to_gbk("C:\\Quorvix\\合成图\\"), "*.jpg");
    EXPECT_EQ(slurp(trash / "files" / "a.jpg"), "first");
    EXPECT_EQ(slurp(trash / "files" / "a.jpg.2"), "second");
}

TEST_F(ClearFolder, FilterLimitsWhatGoes)
{
    touch(folder / "a.jpg");
    touch(folder / "b.txt");
    // The filter matches without regard to case: "*.JPG" takes a.jpg.
    clear_folder(utf8_to_gbk("C:\\Quorvix\\合成图"), "*.JPG");
    EXPECT_FALSE(fs::exists(folder / "a.jpg"));
    EXPECT_TRUE(fs::exists(folder / "b.txt"));
}

TEST_F(ClearFolder, NeverTouchesAnythingOutsideTheFolder)
{
    const fs::path outside = data.path() / "outside";
    touch(outside / "precious.txt", "p");
    touch(outside / "dir" / "inner.txt", "i");
    fs::create_directories(folder);
    // Links from inside the folder to files and folders outside it; root.txt shows whether the
    // drive root was cleared.
    fs::create_symlink(outside / "precious.txt", folder / "link-to-file");
    fs::create_directory_symlink(outside / "dir", folder / "link-to-dir");
    touch(data.drive_c() / "root.txt");

    clear_folder(utf8_to_gbk("C:\\Quorvix\\合成图"), "");
    // Each of these is refused as a root, or has nothing to clear, and must leave the files
    // outside untouched.
    clear_folder("C:", "");              // a drive root
    clear_folder("C:\\\\", "");          // the same, spelled with two separators
    clear_folder("C:\\Quorvix\\..", ""); // the root again, through ".."
    clear_folder("", "");
    clear_folder("C:\\does-not-exist", "");

    EXPECT_EQ(slurp(outside / "precious.txt"), "p");
    EXPECT_EQ(slurp(outside / "dir" / "inner.txt"), "i");
    EXPECT_TRUE(fs::exists(data.drive_c() / "root.txt"));
    // A link to a folder is kept, just as real subfolders are.
    EXPECT_TRUE(fs::exists(fs::symlink_status(folder / "link-to-dir")));
    // The link to a file is itself an entry of the folder: it goes, its target stays.
    EXPECT_FALSE(fs::exists(fs::symlink_status(folder / "link-to-file")));
}

// Asked before each file: a stop ends the clearing there, and the files not reached
// stay in the folder.
TEST_F(ClearFolder, StopsBetweenFilesWhenAsked)
{
    for (int n = 1; n <= 5; ++n) {
        touch(folder / (std::to_string(n) + ".jpg"));
    }
    int asked = 0;
    // Returns true on its third call: two files go, and it is not asked again after saying stop.
    clear_folder(utf8_to_gbk("C:\\Quorvix\\合成图"), "", [&asked] { return ++asked > 2; });
    EXPECT_EQ(asked, 3);
    int left = 0;
    for (const auto& entry : fs::directory_iterator(folder)) {
        // Only regular files are counted, so any subfolder is left out.
        left += entry.is_regular_file() ? 1 : 0;
    }
    EXPECT_EQ(left, 3);
}

TEST(Profile, WritesAndReadsGbkKeysKeepingTheRestOfTheFile)
{
    test::TempDataDir data;
    const fs::path ini = data.path() / "config.ini";
    const GbkText section = utf8_to_gbk("配置");
    const GbkText key = utf8_to_gbk("保存路径");
    const GbkText value = utf8_to_gbk("C:\\Quorvix\\合成图");

    ASSERT_TRUE(write_profile_string(ini, section, key, value));
    // A new file gets the section line and key line, each ending in CRLF.
    EXPECT_EQ(slurp(ini), "[" + section + "]\r\n" + key + "=" + value + "\r\n");
    EXPECT_EQ(read_profile_string(ini, section, key), value);

    // Comments, other sections and other keys survive a rewrite of one key.
    const std::string other =
        "; note\r\n[other]\r\nk=v\r\n\r\n[" + section + "]\r\n" + key + "=old\r\nz=1\r\n";
    // Written directly, so the comment, the other section and the blank line come from outside
    // write_profile_string.
    std::ofstream(ini, std::ios::binary) << other;
    // Only the value is replaced in place; z=1 after it keeps its place.
    ASSERT_TRUE(write_profile_string(ini, section, key, "new"));
    EXPECT_EQ(slurp(ini), "; note\r\n[other]\r\nk=v\r\n\r\n[" + section + "]\r\n" + key + "=new\r\nz=1\r\n");
    // A new key is added to the existing section.
    ASSERT_TRUE(write_profile_string(ini, section, "added", "2"));
    EXPECT_EQ(read_profile_string(ini, section, "added"), "2");
    EXPECT_EQ(read_profile_string(ini, "other", "k"), "v");
    // Keys are looked up within their section only: z exists under the other one.
    EXPECT_EQ(read_profile_string(ini, "other", "z"), "");
    // A missing file reads as an empty string.
    EXPECT_EQ(read_profile_string(data.path() / "missing.ini", section, key), "");
}

TEST(Profile, CutsLongValuesAtTheSystemLimit)
{
    test::TempDataDir data;
    const fs::path ini = data.path() / "config.ini";
    ASSERT_TRUE(write_profile_string(ini, "s", "k", std::string(20000, 'a')));
    // 20000 characters are written but only 10239 come back.
    EXPECT_EQ(read_profile_string(ini, "s", "k").size(), 10239u);
}

struct MonthCase
{
    const char* name;
    Date from;
    // Year, month and day, in that order.
    Date to;
};

void PrintTo(const MonthCase& c, std::ostream* os)
{
    *os << c.name;
}

class OneMonthLater : public ::testing::TestWithParam<MonthCase>
{
};

TEST_P(OneMonthLater, ClampsToTheMonthsLastDay)
{
    EXPECT_EQ(one_month_later(GetParam().from), GetParam().to);
}

// 2023 is not a leap year, so January 31 clamps to February 28; 2100 is divisible by 100 but not
// 400, so it is not leap; 2000 is divisible by 400, so it is.
INSTANTIATE_TEST_SUITE_P(Cases, OneMonthLater,
                         ::testing::Values(MonthCase{"plain", {2024, 3, 5}, {2024, 4, 5}},
                                           MonthCase{"to_february", {2023, 1, 31}, {2023, 2, 28}},
                                           MonthCase{"leap_year", {2024, 1, 31}, {2024, 2, 29}},
                                           MonthCase{"century_not_leap", {2100, 1, 30}, {2100, 2, 28}},
                                           MonthCase{"four_hundred_leap", {2000, 1, 29}, {2000, 2, 29}},
                                           MonthCase{"year_end", {2023, 12, 15}, {2024, 1, 15}},
                                           MonthCase{"to_thirty_days", {2024, 5, 31}, {2024, 6, 30}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Sites, FileOverridesOnlyTheHostsItNames)
{
    test::TempDataDir data;
    const fs::path ini = data.path() / "sites.ini";
    // Spaces around "=" and plain LF line ends are both accepted.
    std::ofstream(ini) << "[sites]\nreview_list = 127.0.0.1:8443\nsign_in=localhost:9\n";
    const SiteHosts hosts = load_site_hosts(ini);
    EXPECT_EQ(hosts.review_list, "127.0.0.1:8443");
    EXPECT_EQ(hosts.sign_in, "localhost:9");
    // A host the file does not name keeps the default from SiteHosts{}.
    EXPECT_EQ(hosts.taobao_item, SiteHosts{}.taobao_item);
}

} // namespace
} // namespace qv

namespace qv {
namespace {

TEST(Profile, ALineBreakInAValueNeverMakesLinesOfItsOwn)
{
    test::TempDataDir data;
    const std::filesystem::path ini = data.path() / "config.ini";
    // A CRLF and an LF inside the value would look like a new section and key if written as line
    // breaks.
    ASSERT_TRUE(write_profile_string(ini, "s", "k", "one\r\n[other]\nk2=v"));
    EXPECT_EQ(read_profile_string(ini, "other", "k2"), "");
    // Each line-break character becomes a space, so CRLF gives two spaces and the injected section
    // is never seen.
    EXPECT_EQ(read_profile_string(ini, "s", "k"), "one  [other] k2=v");
    ASSERT_TRUE(write_profile_string(ini, "s", "k", "two"));
    EXPECT_EQ(read_profile_string(ini, "s", "k"), "two");
}

struct PictureServerCase
{
    const char* name;
    // The host, or host and port, entry set as hosts.pictures.
    const char* pictures;
    const char* address;
    const char* read; // what the transfer reads; null: not on the picture servers
};

class PictureServers : public ::testing::TestWithParam<PictureServerCase>
{
};

// The check and the transfer judge one parsed address: what passes is read from the host
// and port that passed, never from a host the transport reads out of the address itself.
TEST_P(PictureServers, OnlyTheSitesOwn)
{
    SiteHosts hosts;
    hosts.pictures = GetParam().pictures;
    // A passed address comes back with http as the default scheme and its host in lower case; a
    // refused one comes back as nullopt.
    const std::optional<GbkText> read = picture_request(GetParam().address, hosts);
    if (GetParam().read == nullptr) {
        EXPECT_EQ(read, std::nullopt);
        // on_picture_servers must refuse exactly what picture_request refuses.
        EXPECT_FALSE(on_picture_servers(GetParam().address, hosts));
        return;
    }
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(*read, GetParam().read);
    EXPECT_TRUE(on_picture_servers(GetParam().address, hosts));
}

// The configured domain and hosts under it pass; names merely containing or ending in it,
// userinfo, backslash or nested-scheme tricks, and a blank in the path are refused. A bare domain
// allows only the usual port: https with 443 named passes, 8443 does not. A host:port entry needs
// that exact port, and an empty entry refuses everything.
INSTANTIATE_TEST_SUITE_P(
    Sites, PictureServers,
    ::testing::Values(
        PictureServerCase{"the_domain_itself", "alicdn.com", "//alicdn.com/a.jpg", "http://alicdn.com/a.jpg"},
        PictureServerCase{"a_host_under_it", "alicdn.com", "img.alicdn.com/bao/a.jpg",
                          "http://img.alicdn.com/bao/a.jpg"},
        PictureServerCase{"any_case_and_a_scheme", "alicdn.com", "HTTPS://GW.AliCDN.com/a",
                          "https://gw.alicdn.com/a"},
        PictureServerCase{"its_own_scheme_in_a_bare_address", "alicdn.com", "https://img.alicdn.com/x",
                          "https://img.alicdn.com/x"},
        PictureServerCase{"a_scheme_after_the_slashes", "alicdn.com", "//https://img.alicdn.com/x", nullptr},
        PictureServerCase{"a_scheme_after_a_scheme", "alicdn.com", "http://https://img.alicdn.com/x",
                          nullptr},
        PictureServerCase{"its_name_inside_another", "alicdn.com", "alicdn.com.evil.example/a", nullptr},
        PictureServerCase{"a_name_ending_alike", "alicdn.com", "//evilalicdn.com/a", nullptr},
        PictureServerCase{"userinfo_trick", "alicdn.com", "//alicdn.com@evil.example/a", nullptr},
        PictureServerCase{"another_host", "alicdn.com", "//evil.example/alicdn.com/a", nullptr},
        PictureServerCase{"backslash_trick", "alicdn.com", "//evil.example\\@img.alicdn.com/a", nullptr},
        PictureServerCase{"another_port_of_the_domain", "alicdn.com", "//img.alicdn.com:8443/a", nullptr},
        PictureServerCase{"the_usual_port_named", "alicdn.com", "https://img.alicdn.com:443/a",
                          "https://img.alicdn.com:443/a"},
        PictureServerCase{"a_blank_in_the_path", "alicdn.com", "//img.alicdn.com/a b", nullptr},
        PictureServerCase{"the_server_and_port", "127.0.0.1:8080", "//127.0.0.1:8080/rate/1",
                          "http://127.0.0.1:8080/rate/1"},
        PictureServerCase{"another_port", "127.0.0.1:8080", "//127.0.0.1:8081/rate/1", nullptr},
        PictureServerCase{"the_server_without_its_port", "127.0.0.1:8080", "//127.0.0.1/rate/1", nullptr},
        PictureServerCase{"no_servers_set", "", "//img.alicdn.com/a", nullptr}),
    [](const ::testing::TestParamInfo<PictureServerCase>& info) { return std::string(info.param.name); });

TEST(Settings, SwitchesAreTrueOrFalseInChineseAndNothingElse)
{
    // Each switch value goes through switch_text and back unchanged.
    EXPECT_EQ(switch_value(switch_text(true)), true);
    EXPECT_EQ(switch_value(switch_text(false)), false);
    EXPECT_EQ(switch_text(true), utf8_to_gbk("真"));
    // Only the exact words count: digits, English, another word or a trailing space give nullopt.
    for (const std::string& other :
         {std::string(), std::string("1"), std::string("true"), utf8_to_gbk("是"), utf8_to_gbk("真 ")}) {
        EXPECT_EQ(switch_value(other), std::nullopt) << other;
    }
}

TEST(Profile, EncodedLinesRoundTrip)
{
    // Holds a literal backslash-n pair, a trailing backslash and all three line-break styles.
    const GbkText text = "C:\\dir\\n\r\nsecond\nthird\rfourth\\";
    const GbkText encoded = encode_lines(text);
    EXPECT_EQ(encoded.find_first_of("\r\n"), GbkText::npos);
    // CRLF, lone CR and LF all decode to LF, while the literal backslash-n and the final backslash
    // come back as they were.
    EXPECT_EQ(decode_lines(encoded), "C:\\dir\\n\nsecond\nthird\nfourth\\");
    EXPECT_EQ(decode_lines("plain"), "plain");
}

} // namespace
} // namespace qv
