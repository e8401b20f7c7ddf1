#pragma once
// The program's settings file, config.ini, section "配置".

#include "common/profile.h"
#include "common/text.h"

#include <chrono>
#include <filesystem>
#include <optional>
#include <vector>

namespace qv {

// $QUORVIX_CONFIG, else settings_file_for the running program's folder.
std::filesystem::path settings_file();

// config.ini beside a program run from its build tree or an unpacked folder; for an
// installed copy, or when that folder cannot be written, $XDG_CONFIG_HOME/quorvix/config.ini
// (~/.config/quorvix/config.ini; %APPDATA%\quorvix\config.ini on Windows).
std::filesystem::path settings_file_for(const std::filesystem::path& program_folder);

// Section "配置" and its keys, as GBK texts.
GbkText settings_section();
GbkText settings_key_save_folder();    // "保存路径"
GbkText settings_key_review_header();  // "评语头"
GbkText settings_key_auto_clear();     // "zdqkhct.选中"
GbkText settings_key_review_timeout(); // "评论超时": seconds
GbkText settings_key_promotion_link(); // "推广链接"
GbkText settings_key_show_qr_code();   // "显示二维码": 真 or 假
GbkText settings_key_qr_size();        // "二维码大小": pixels a module
GbkText settings_key_qr_place();       // "二维码位置": "x,y" on the card
GbkText settings_key_post_template();  // "文案模板": a text of several lines (read_setting_text)

// How long the review list may take to show either its data or a page that waits for
// the user ("评论超时" in seconds; 30 when missing or not a positive number).
std::chrono::milliseconds review_load_timeout();

GbkText read_setting(std::string_view key);
ProfileWrite write_setting(std::string_view key, std::string_view value);
// Several keys of section "配置" in one rewrite of `file`; safe from any thread (the
// program's writes of config.ini take turns).
ProfileWrite write_settings(const std::filesystem::path& file, const std::vector<ProfileEntry>& entries);
// A text of several lines and any length (read_profile_text).
GbkText read_setting_text(std::string_view key);
ProfileWrite write_setting_text(std::string_view key, std::string_view text);

// A switch as config.ini keeps it: "真" or "假" (GBK).
GbkText switch_text(bool on);
// The switch a setting's text holds: 真 is on and 假 off; anything else ("", "1",
// "true") is nullopt, and the caller keeps its default.
std::optional<bool> switch_value(std::string_view text);

} // namespace qv
