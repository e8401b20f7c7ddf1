/*
 * Converts between GBK and UTF-8 through Windows code page 936. gbk_to_utf8 hands
 * MultiByteToWideChar one or two bytes at a time and encodes each wide character with append_utf8.
 * utf8_to_gbk decodes one character at a time with next_utf8, passes ASCII through and asks
 * WideCharToMultiByte for the rest. Either direction writes a replacement (U+FFFD or "?") for what
 * it cannot convert and carries on.
 */
#include "common/gbk.h"

#include <algorithm>
#include <cstdint>

#include <windows.h>

namespace qv {

namespace {

constexpr UINT kGbk = 936;
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Standard UTF-8 encoding of one code point; for example, U+4E2D gives E4 B8 AD (0xE0|4,
// 0x80|0x38, 0x80|0x2D).
void append_utf8(std::string& out, std::uint32_t c)
{
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

// One UTF-8 character at the front of `in`: its code point and length, or length 0 when
// the bytes are not UTF-8 (overlong forms, surrogates and truncated ones included).
std::pair<std::uint32_t, std::size_t> next_utf8(std::string_view in)
{
    // Needs a non-empty input, because the first byte is read unchecked.
    const auto b = [&](std::size_t i) { return static_cast<unsigned char>(in[i]); };
    const unsigned char c = b(0);
    if (c < 0x80) {
        return {c, 1};
    }
    std::size_t length = 0;
    std::uint32_t code = 0;
    std::uint32_t least = 0;
    // 0xC0 and 0xC1 fall to the else branch because they could only start overlong two-byte forms;
    // `least` catches overlong three- and four-byte forms.
    if (c >= 0xC2 && c <= 0xDF) {
        length = 2, code = c & 0x1F, least = 0x80;
    } else if (c >= 0xE0 && c <= 0xEF) {
        length = 3, code = c & 0x0F, least = 0x800;
    } else if (c >= 0xF0 && c <= 0xF4) {
        length = 4, code = c & 0x07, least = 0x10000;
    } else {
        return {0, 0};
    }
    if (in.size() < length) {
        return {0, 0};
    }
    for (std::size_t i = 1; i < length; ++i) {
        if ((b(i) & 0xC0) != 0x80) {
            return {0, 0};
        }
        code = (code << 6) | (b(i) & 0x3F);
    }
    if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
        return {0, 0};
    }
    return {code, length};
}

} // namespace

// The system's code page 936 tables, asked one character at a time so that a bad sequence
// costs one replacement and the text around it survives, as with iconv on Linux.
std::string gbk_to_utf8(std::string_view gbk)
{
    std::string out;
    // A two-byte GBK character becomes three UTF-8 bytes, so the output is reserved at one and a
    // half times the input size.
    out.reserve(gbk.size() * 3 / 2);
    std::size_t i = 0;
    while (i < gbk.size()) {
        const auto c = static_cast<unsigned char>(gbk[i]);
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
            ++i;
            continue;
        }
        // A lead byte with nothing after it is converted alone, which fails and yields one
        // replacement.
        const bool lead = c >= 0x81 && c <= 0xFE && i + 1 < gbk.size();
        const std::size_t length = lead ? 2 : 1;
        wchar_t wide[2] = {};
        const int n = MultiByteToWideChar(kGbk, MB_ERR_INVALID_CHARS, gbk.data() + i,
                                          static_cast<int>(length), wide, 2);
        // MB_ERR_INVALID_CHARS makes an unmapped pair return 0; only a single wide character other
        // than U+FFFD counts as converted, and both bytes of the pair are consumed either way.
        if (n == 1 && wide[0] != 0xFFFD) {
            append_utf8(out, wide[0]);
        } else {
            out.append(kReplacement);
        }
        i += length;
    }
    return out;
}

GbkText utf8_to_gbk(std::string_view utf8)
{
    GbkText out;
    out.reserve(utf8.size());
    while (!utf8.empty()) {
        const auto [code, length] = next_utf8(utf8);
        if (length == 0) {
            const auto c = static_cast<unsigned char>(utf8[0]);
            // Skips as many bytes as the lead byte claims, capped by what is left, so one bad
            // character writes one '?'.
            const std::size_t skip = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
            utf8.remove_prefix(std::min(skip, utf8.size()));
            out.push_back('?');
            continue;
        }
        utf8.remove_prefix(length);
        if (code < 0x80) {
            out.push_back(static_cast<char>(code));
            continue;
        }
        // GBK holds no character outside the basic plane.
        if (code > 0xFFFF) {
            out.push_back('?');
            continue;
        }
        const wchar_t wide = static_cast<wchar_t>(code);
        char bytes[4] = {};
        BOOL defaulted = FALSE;
        // WC_NO_BEST_FIT_CHARS together with `defaulted` turns a character that has no exact GBK
        // form into '?' instead of a look-alike.
        const int n = WideCharToMultiByte(kGbk, WC_NO_BEST_FIT_CHARS, &wide, 1, bytes, sizeof bytes, nullptr,
                                          &defaulted);
        if (n <= 0 || defaulted) {
            out.push_back('?');
        } else {
            out.append(bytes, static_cast<std::size_t>(n));
        }
    }
    return out;
}

} // namespace qv
