#include "batch/list_text.h"

#include "common/csv.h"
#include "common/gbk.h"

namespace qv::batch {

namespace fs = std::filesystem;

namespace {

// How many continuation bytes follow a UTF-8 lead byte; -1 for a byte that cannot
// start a character.
int utf8_extra(unsigned char c)
{
    if (c < 0x80) {
        return 0;
    }
    if (c >= 0xC2 && c <= 0xDF) {
        return 1;
    }
    if ((c & 0xF0) == 0xE0) {
        return 2;
    }
    if (c >= 0xF0 && c <= 0xF4) {
        return 3;
    }
    return -1;
}

} // namespace

// The length of the well-formed UTF-8 character at `i`, or 0.
std::size_t utf8_char_at(std::string_view text, std::size_t i)
{
    const int extra = utf8_extra(static_cast<unsigned char>(text[i]));
    if (extra < 0 || text.size() - i - 1 < static_cast<std::size_t>(extra)) {
        return 0;
    }
    for (int k = 1; k <= extra; ++k) {
        if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) {
            return 0;
        }
    }
    return static_cast<std::size_t>(extra) + 1;
}

// True when `text` is UTF-8 throughout. Only used to tell UTF-8 from GBK, where a
// Chinese GBK text is almost never well-formed UTF-8.
bool is_utf8(std::string_view text)
{
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = utf8_char_at(text, i);
        if (length == 0) {
            return false;
        }
        i += length;
    }
    return true;
}

// Appends the UTF-8 of code point `cp`.
void append_utf8(std::string& out, char32_t cp)
{
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// The code points of a UTF-8 text (gbk_to_utf8 only makes well-formed UTF-8; a stray
// byte would count as U+FFFD all the same).
std::u32string code_points(std::string_view utf8)
{
    std::u32string out;
    for (std::size_t i = 0; i < utf8.size();) {
        const std::size_t length = utf8_char_at(utf8, i);
        if (length == 0) {
            out.push_back(U'\uFFFD');
            ++i;
            continue;
        }
        const auto lead = static_cast<unsigned char>(utf8[i]);
        char32_t cp = length == 1 ? lead : lead & (0x7F >> length);
        for (std::size_t k = 1; k < length; ++k) {
            cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        }
        out.push_back(cp);
        i += length;
    }
    return out;
}

// UTF-16 after its byte-order mark (either order; "Unicode text" on Windows is the
// little-endian one) as UTF-8, with a byte-order mark; a lone surrogate or an odd last
// byte becomes U+FFFD. Other bytes come back as they are.
std::string utf16_as_utf8(std::string_view bytes)
{
    const bool little = bytes.substr(0, 2) == kUtf16LeBom;
    if (!little && bytes.substr(0, 2) != kUtf16BeBom) {
        return std::string(bytes);
    }
    bytes.remove_prefix(2);
    auto unit = [&](std::size_t i) -> char32_t {
        const auto a = static_cast<unsigned char>(bytes[i]);
        const auto b = static_cast<unsigned char>(bytes[i + 1]);
        return little ? (static_cast<char32_t>(b) << 8) | a : (static_cast<char32_t>(a) << 8) | b;
    };
    std::string out(kUtf8Bom);
    out.reserve(bytes.size() * 3 / 2 + 3);
    std::size_t i = 0;
    for (; i + 1 < bytes.size(); i += 2) {
        const char32_t u = unit(i);
        if (u >= 0xD800 && u < 0xDC00 && i + 3 < bytes.size()) {
            const char32_t low = unit(i + 2);
            if (low >= 0xDC00 && low < 0xE000) {
                append_utf8(out, 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
                i += 2;
                continue;
            }
        }
        append_utf8(out, u >= 0xD800 && u < 0xE000 ? U'\uFFFD' : u);
    }
    if (i < bytes.size()) {
        append_utf8(out, U'\uFFFD');
    }
    return out;
}

// A file's text as GBK: UTF-16 and UTF-8 (a byte-order mark dropped) are converted,
// anything else is taken for GBK already, as Windows programs save Chinese text.
GbkText file_text_to_gbk(std::string_view raw)
{
    const std::string converted = utf16_as_utf8(raw);
    const std::string_view bytes = converted;
    if (bytes.substr(0, kUtf8Bom.size()) == kUtf8Bom) {
        return utf8_to_gbk(bytes.substr(kUtf8Bom.size()));
    }
    return is_utf8(bytes) ? utf8_to_gbk(bytes) : GbkText(bytes);
}

std::string utf8_of(const fs::path& path)
{
    const std::u8string name = path.u8string();
    return std::string(name.begin(), name.end());
}

} // namespace qv::batch
