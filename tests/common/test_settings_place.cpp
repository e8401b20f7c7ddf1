// Where config.ini goes for a program run from a build tree, unpacked somewhere, or
// installed under a prefix.

#include "common/paths.h"
#include "common/settings.h"
#include "tests/support/temp_data_dir.h"

#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace qv {
namespace {

namespace fs = std::filesystem;

// Sets an environment variable for a scope and puts the old value back.
class ScopedVariable final
{
public:
    ScopedVariable(const char* name, const std::string& value) : name_(name)
    {
        if (const char* old = std::getenv(name)) {
            old_ = old;
        }
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedVariable()
    {
        if (old_) {
            ::setenv(name_, old_->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

struct Layout
{
    const char* name;
    std::vector<const char*> folders; // made under a fresh root
    std::vector<const char*> files;
    const char* program_folder;
    bool installed;
    bool beside; // else in $XDG_CONFIG_HOME/quorvix
};

class SettingsPlace : public testing::TestWithParam<Layout>
{
};

TEST_P(SettingsPlace, FollowsTheProgramsLayout)
{
    const Layout& layout = GetParam();
    test::TempDataDir root;
    for (const char* folder : layout.folders) {
        fs::create_directories(root.path() / folder);
    }
    for (const char* file : layout.files) {
        fs::create_directories((root.path() / file).parent_path());
        std::ofstream(root.path() / file) << "[配置]\n";
    }
    const ScopedVariable xdg("XDG_CONFIG_HOME", (root.path() / "xdg").string());
    // The user's settings folder on Windows: the same place, so the table holds for both.
    const ScopedVariable appdata("APPDATA", (root.path() / "xdg").string());
    const fs::path program = root.path() / layout.program_folder;

    EXPECT_EQ(is_installed_copy(program), layout.installed);
    EXPECT_EQ(settings_file_for(program),
              layout.beside ? program / "config.ini" : root.path() / "xdg" / "quorvix" / "config.ini");
}

// Every folder here can be written (the tests may run as root, who writes anywhere):
// an installed copy must go to the user's folder all the same.
const Layout kLayouts[] = {
    {"BuildTree", {"build/app"}, {}, "build/app", false, true},
    {"UnpackedFolder", {"quorvix"}, {"quorvix/config.ini"}, "quorvix", false, true},
    {"InstalledUnderUsr", {"usr/bin", "usr/lib/quorvix"}, {}, "usr/bin", true, false},
    {"InstalledUnderAnotherPrefix", {"opt/q/bin", "opt/q/lib/quorvix"}, {}, "opt/q/bin", true, false},
    {"InstalledWithAConfigLeftBesideIt",
     {"usr/bin", "usr/lib/quorvix"},
     {"usr/bin/config.ini"},
     "usr/bin",
     true,
     false},
    {"LibraryNameTakenByAFile", {"pkg/bin"}, {"pkg/lib/quorvix"}, "pkg/bin", false, true},
    {"FolderThatCannotBeWritten", {}, {"blocker"}, "blocker/app", false, false},
};

INSTANTIATE_TEST_SUITE_P(Layouts, SettingsPlace, testing::ValuesIn(kLayouts),
                         [](const testing::TestParamInfo<Layout>& info) {
                             return std::string(info.param.name);
                         });

TEST(InstalledLibraryDir, IsTheLibFolderBesideThePrograms)
{
    EXPECT_EQ(installed_library_dir("/usr/bin"), fs::path("/usr/lib/quorvix"));
    EXPECT_EQ(installed_library_dir("/home/me/.local/bin"), fs::path("/home/me/.local/lib/quorvix"));
}

} // namespace
} // namespace qv
