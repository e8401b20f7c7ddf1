#include "common/gbk.h"

#include <cerrno>
#include <iconv.h>
#include <memory>

namespace qv {

namespace {

struct IconvCloser
{
    void operator()(void* cd) const { iconv_close(static_cast<iconv_t>(cd)); }
};
using Converter = std::unique_ptr<void, IconvCloser>;

Converter open_converter(const char* to, const char* from)
{
    iconv_t cd = iconv_open(to, from);
    // (iconv_t)-1 is iconv_open's own way of saying it failed.
    return Converter(cd == reinterpret_cast<iconv_t>(-1) ? nullptr : cd); // NOLINT(performance-no-int-to-ptr)
}

// Converts with iconv; an input sequence the target cannot take is skipped
// (`skip` bytes, or one character of UTF-8) and `replacement` written instead.
std::string convert(const char* to, const char* from, std::string_view in, std::string_view replacement,
                    bool from_utf8)
{
    std::string out;
    if (in.empty()) {
        return out;
    }
    Converter cd = open_converter(to, from);
    if (!cd) {
        return std::string(in);
    }
    out.reserve(in.size() * 2);
    char* src = const_cast<char*>(in.data());
    std::size_t src_left = in.size();
    char buffer[4096];
    while (src_left > 0) {
        char* dst = buffer;
        std::size_t dst_left = sizeof buffer;
        const std::size_t rc = iconv(static_cast<iconv_t>(cd.get()), &src, &src_left, &dst, &dst_left);
        out.append(buffer, sizeof buffer - dst_left);
        if (rc != static_cast<std::size_t>(-1)) {
            continue;
        }
        if (errno == E2BIG) {
            continue;
        }
        // EILSEQ or EINVAL (a truncated sequence at the end): replace one character.
        std::size_t skip = 1;
        if (from_utf8) {
            const auto c = static_cast<unsigned char>(*src);
            skip = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        } else {
            const auto c = static_cast<unsigned char>(*src);
            skip = (c >= 0x81 && c <= 0xFE && src_left >= 2) ? 2 : 1;
        }
        skip = std::min(skip, src_left);
        src += skip;
        src_left -= skip;
        out.append(replacement);
        iconv(static_cast<iconv_t>(cd.get()), nullptr, nullptr, nullptr, nullptr);
    }
    return out;
}

} // namespace

std::string gbk_to_utf8(std::string_view gbk)
{
    return convert("UTF-8", "CP936", gbk, "\xEF\xBF\xBD", false);
}

GbkText utf8_to_gbk(std::string_view utf8)
{
    return convert("CP936", "UTF-8", utf8, "?", true);
}

} // namespace qv
