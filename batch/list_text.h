#pragma once
// The encodings that lists and names come in: UTF-8 checked byte by byte, UTF-16 with its
// byte-order mark, and GBK, as Windows programs and spreadsheets save text.

#include "common/text.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace qv::batch {

// The length of the well-formed UTF-8 character at `i`, or 0.
std::size_t utf8_char_at(std::string_view text, std::size_t i);

// True when `text` is UTF-8 throughout. Only used to tell UTF-8 from GBK, where a
// Chinese GBK text is almost never well-formed UTF-8.
bool is_utf8(std::string_view text);

// Appends the UTF-8 of code point `cp`.
void append_utf8(std::string& out, char32_t cp);

// The code points of a UTF-8 text; a stray byte counts as U+FFFD.
std::u32string code_points(std::string_view utf8);

inline constexpr std::string_view kUtf16LeBom = "\xFF\xFE";
inline constexpr std::string_view kUtf16BeBom = "\xFE\xFF";

// UTF-16 after its byte-order mark (either order; "Unicode text" on Windows is the
// little-endian one) as UTF-8, with a byte-order mark; a lone surrogate or an odd last
// byte becomes U+FFFD. Other bytes come back as they are.
std::string utf16_as_utf8(std::string_view bytes);

// A file's text as GBK: UTF-16 and UTF-8 (a byte-order mark dropped) are converted,
// anything else is taken for GBK already, as Windows programs save Chinese text.
GbkText file_text_to_gbk(std::string_view raw);

// A path's name as UTF-8; on Windows string() throws for a name outside the code page.
std::string utf8_of(const std::filesystem::path& path);

} // namespace qv::batch
