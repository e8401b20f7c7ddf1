#pragma once
// A reader and writer of Windows profile files (config.ini): section lines in square
// brackets, "key=value" lines, GBK text. Other sections, keys and comments are kept
// as they are; the file and the section are created when missing.

#include "common/text.h"

#include <filesystem>
#include <vector>

namespace qv {

// The value of the key, or empty when the file, the section or the key is missing, or
// the file cannot be read (a folder, no read rights). Never throws.
// Values longer than 10239 bytes are cut there, as the system's reader does.
GbkText read_profile_string(const std::filesystem::path& file, std::string_view section,
                            std::string_view key);

// Why a write did not happen; true when it did.
struct ProfileWrite
{
    enum class Failure {
        None,
        Unreadable, // the file exists but cannot be read: rewriting it would lose every other key
        Folder,     // the name is a folder's
        Unwritable, // creating, writing or renaming the new file failed (see `error`)
    };
    Failure failure = Failure::None;
    int error = 0; // errno of the call that failed

    explicit operator bool() const { return failure == Failure::None; }
};

// Writes the new file beside the old one and renames it over it, so the old file stays
// whole when anything fails (a full disk), keeping the old file's mode; a file that
// exists but cannot be read is left alone. A line break in the value is written as a
// space; see encode_lines for keeping them.
ProfileWrite write_profile_string(const std::filesystem::path& file, std::string_view section,
                                  std::string_view key, std::string_view value);

// One key and its value for write_profile_strings.
struct ProfileEntry
{
    GbkText key;
    GbkText value;
    // Written only over a key the section already has, never added: the empty part that
    // ends a shorter text kept in several keys (profile_text_entries).
    bool only_where_present = false;

    bool operator==(const ProfileEntry&) const = default;
};

// Several keys of one section in one rewrite of the file: the same file as writing them
// one after another with write_profile_string, for one read and one flush to the disk.
ProfileWrite write_profile_strings(const std::filesystem::path& file, std::string_view section,
                                   const std::vector<ProfileEntry>& entries);

// A multi-line text as one profile value and back: "\\" for a backslash and "\\n" for
// each line break ("\r\n", "\n" or "\r"); decode_lines gives "\n" line breaks.
GbkText encode_lines(std::string_view text);
GbkText decode_lines(std::string_view value);

// A text of any length and any lines, quotes and blanks at its ends included, kept under
// `key` and, beyond what one value holds, `key.2`, `key.3`, … (lines encoded as
// encode_lines does, each part in quotes). A value written by write_profile_string (one
// line, no quotes) reads back as it was.
GbkText read_profile_text(const std::filesystem::path& file, std::string_view section, std::string_view key);
ProfileWrite write_profile_text(const std::filesystem::path& file, std::string_view section,
                                std::string_view key, std::string_view text);
// The entries write_profile_text writes, for a write that groups several settings.
std::vector<ProfileEntry> profile_text_entries(std::string_view key, std::string_view text);

} // namespace qv
