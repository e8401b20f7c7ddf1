/*
 * Fills a GBK post template by scanning it one character at a time. A `{name}` whose name is in
 * the field list is replaced by that field's value, and anything else is copied over unchanged.
 * post_fields pairs each placeholder name with a text from the card content. post_text joins the
 * two steps.
 */
#include "coupon/post_text.h"

#include "common/gbk.h"

#include <algorithm>

namespace qv::coupon {

namespace {

// Bytes of the character at `pos`: a lead byte followed by a possible second byte makes
// two, so that a second byte of 0x7B or 0x7D is never taken for a brace.
std::size_t char_length(std::string_view text, std::size_t pos)
{
    const auto lead = static_cast<unsigned char>(text[pos]);
    // A lead byte in the last position counts alone, so the scan never reads past the end.
    if (lead < 0x80 || pos + 1 >= text.size()) {
        return 1;
    }
    const auto trail = static_cast<unsigned char>(text[pos + 1]);
    // Only a second byte in 0x40–0x7E or 0x80–0xFE joins the lead. Otherwise the next byte is
    // scanned as a character of its own.
    const bool second = (trail >= 0x40 && trail <= 0x7E) || (trail >= 0x80 && trail <= 0xFE);
    return second ? 2 : 1;
}

// Where the placeholder opened at `open` closes: the next '}' before another '{', or npos.
std::size_t closing_brace(std::string_view text, std::size_t open)
{
    // For "{a{标题}", the first '{' gets npos and is copied as text, and the scan then fills {标题}.
    for (std::size_t pos = open + 1; pos < text.size(); pos += char_length(text, pos)) {
        if (text[pos] == '}') {
            return pos;
        }
        if (text[pos] == '{') {
            return std::string_view::npos;
        }
    }
    return std::string_view::npos;
}

} // namespace

GbkText fill_post_text(std::string_view gbk_template, const std::vector<PostField>& fields)
{
    GbkText out;
    out.reserve(gbk_template.size());
    std::size_t pos = 0;
    while (pos < gbk_template.size()) {
        if (gbk_template[pos] == '{') {
            const std::size_t close = closing_brace(gbk_template, pos);
            if (close != std::string_view::npos) {
                const std::string_view name = gbk_template.substr(pos + 1, close - pos - 1);
                // The first field with the name wins. For an unknown name, only the '{' is copied
                // here, and the name and '}' follow as plain characters.
                const auto field = std::find_if(fields.begin(), fields.end(),
                                                [name](const PostField& f) { return f.name == name; });
                if (field != fields.end()) {
                    out += field->value;
                    // The scan resumes after the '}', so an inserted value is never scanned for
                    // placeholders.
                    pos = close + 1;
                    continue;
                }
            }
        }
        const std::size_t length = char_length(gbk_template, pos);
        out.append(gbk_template.substr(pos, length));
        pos += length;
    }
    return out;
}

GbkText default_post_template()
{
    // Uses four of the names that post_fields supplies.
    return utf8_to_gbk("【商品】{标题}\n【原价】{现价}元 【券后价】{用券价格}元\n【领券】{推广链接}");
}

std::vector<PostField> post_fields(const collect::CardContent& content)
{
    const auto field = [](const char* name, const GbkText& value) {
        // Names are written in UTF-8 here and converted, so they compare equal to names cut from a
        // GBK template.
        return PostField{utf8_to_gbk(name), value};
    };
    return {
        field("标题", content.title),
        field("店铺", content.shop),
        field("现价", content.price),
        field("领券价格", content.coupon),
        field("用券价格", content.after_coupon),
        field("使用期限", content.validity),
        field("推广链接", content.link),
        field("评语", content.comment),
    };
}

GbkText post_text(std::string_view gbk_template, const collect::CardContent& content)
{
    return fill_post_text(gbk_template, post_fields(content));
}

} // namespace qv::coupon
