/*
 * Finds where config.ini lives and reads and writes the keys of its section "配置", whose names are
 * UTF-8 literals converted to GBK on each call. write_setting and write_settings hold one
 * process-wide mutex around write_profile_strings, so that two threads' read-change-rename
 * rewrites cannot drop each other's keys. Switches are kept as the words 真 and 假, and
 * review_load_timeout turns a stored count of seconds into a duration.
 */
#include "common/settings.h"

#include "common/gbk.h"
#include "common/locations.h"
#include "common/paths.h"
#include "common/platform.h"
#include "common/profile.h"
#include "common/sites.h"

#include <mutex>

namespace qv {

namespace fs = std::filesystem;

fs::path settings_file()
{
    return current_locations().settings_file;
}

fs::path settings_file_for(const fs::path& program_folder)
{
    // An installed copy's folder belongs to the system: root could write there, and every
    // user would then read root's settings.
    if (!is_installed_copy(program_folder)) {
        // The file beside the program is used only when platform::can_write allows it; otherwise,
        // as for an installed copy, the user's config folder is used.
        fs::path beside = program_folder / "config.ini";
        if (platform::can_write(beside)) {
            return beside;
        }
    }
    return platform::default_config_dir() / "config.ini";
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

GbkText settings_key_review_timeout()
{
    return utf8_to_gbk("评论超时");
}

GbkText settings_key_promotion_link()
{
    return utf8_to_gbk("推广链接");
}

GbkText settings_key_show_qr_code()
{
    return utf8_to_gbk("显示二维码");
}

GbkText settings_key_qr_size()
{
    return utf8_to_gbk("二维码大小");
}

GbkText settings_key_qr_place()
{
    return utf8_to_gbk("二维码位置");
}

GbkText settings_key_post_template()
{
    return utf8_to_gbk("文案模板");
}

std::chrono::milliseconds review_load_timeout()
{
    constexpr std::chrono::seconds kDefault{30};
    // Only 1 to 6 digits after trimming are taken, so std::stol cannot throw or overflow: " 45 "
    // gives 45 s, while "-5", "1.5" or "1234567" give 30 s.
    const GbkText text = trim_spaces(read_setting(settings_key_review_timeout()));
    if (text.empty() || text.size() > 6 || text.find_first_not_of("0123456789") != GbkText::npos) {
        return kDefault;
    }
    const long seconds = std::stol(text);
    // A stored "0" passes the digit check and still falls back to 30 s.
    return std::chrono::seconds(seconds > 0 ? seconds : kDefault.count());
}

GbkText read_setting(std::string_view key)
{
    return read_profile_string(settings_file(), settings_section(), key);
}

namespace {

// Every rewrite of config.ini reads the file, changes it and renames the new one over
// it: two at once from two threads would lose the first one's keys.
std::mutex& settings_write_lock()
{
    static std::mutex lock;
    return lock;
}

} // namespace

ProfileWrite write_setting(std::string_view key, std::string_view value)
{
    return write_settings(settings_file(), {ProfileEntry{GbkText(key), GbkText(value)}});
}

ProfileWrite write_settings(const fs::path& file, const std::vector<ProfileEntry>& entries)
{
    const std::lock_guard hold(settings_write_lock());
    return write_profile_strings(file, settings_section(), entries);
}

GbkText read_setting_text(std::string_view key)
{
    return read_profile_text(settings_file(), settings_section(), key);
}

ProfileWrite write_setting_text(std::string_view key, std::string_view text)
{
    return write_profile_text(settings_file(), settings_section(), key, text);
}

GbkText switch_text(bool on)
{
    return utf8_to_gbk(on ? "真" : "假");
}

std::optional<bool> switch_value(std::string_view text)
{
    // Bytes are compared exactly and untrimmed, so " 真" gives nullopt.
    if (text == switch_text(true)) {
        return true;
    }
    if (text == switch_text(false)) {
        return false;
    }
    return std::nullopt;
}

} // namespace qv
