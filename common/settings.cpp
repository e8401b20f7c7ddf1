#include "common/settings.h"

#include "common/gbk.h"
#include "common/profile.h"
#include "common/sites.h"

#include <cstdlib>
#include <unistd.h>

namespace qv {

namespace fs = std::filesystem;

fs::path settings_file()
{
    if (const char* env = std::getenv("QUORVIX_CONFIG"); env && *env) {
        return fs::path(env);
    }
    const fs::path dir = program_dir();
    const fs::path beside = dir / "config.ini";
    std::error_code ec;
    const bool file_writable =
        fs::exists(beside, ec) ? ::access(beside.c_str(), W_OK) == 0 : ::access(dir.c_str(), W_OK) == 0;
    if (file_writable) {
        return beside;
    }
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg) {
        return fs::path(xdg) / "quorvix" / "config.ini";
    }
    const char* home = std::getenv("HOME");
    return fs::path(home && *home ? home : "/tmp") / ".config" / "quorvix" / "config.ini";
}

GbkText settings_section()
{
    return utf8_to_gbk("配置");
}
GbkText settings_key_save_folder()
{
    return utf8_to_gbk("保存路径");
}
GbkText settings_key_review_header()
{
    return utf8_to_gbk("评语头");
}
GbkText settings_key_auto_clear()
{
    return utf8_to_gbk("zdqkhct.选中");
}

GbkText read_setting(std::string_view key)
{
    return read_profile_string(settings_file(), settings_section(), key);
}

ProfileWrite write_setting(std::string_view key, std::string_view value)
{
    return write_profile_string(settings_file(), settings_section(), key, value);
}

} // namespace qv
