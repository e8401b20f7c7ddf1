#include "reviews/review_records.h"

#include "common/gbk.h"

#include <algorithm>
#include <optional>

namespace qv::reviews {

namespace {

// Just enough JSON for the review data, read in one pass: the parts a record needs are
// taken out as they go by and everything else is only checked and stepped over, so the
// memory stays that of the records whatever shape the data has. Strings are GBK bytes
// (or UTF-8, see Reader), escapes decoded. Bytes of 0x81 and above begin a two-byte GBK
// character whose second byte may look like "\" or "}", so they are taken in pairs.
constexpr int kMaxDepth = 64;

class Reader
{
public:
    // `utf8`: the text is UTF-8 and so are the strings read; otherwise both are GBK.
    Reader(std::string_view text, bool utf8) : text_(text), utf8_(utf8) {}

    // Steps over one value of any kind. False when it is not well formed (or nested past
    // kMaxDepth).
    bool skip(int depth)
    {
        skipSpace();
        if (at_ >= text_.size() || depth > kMaxDepth) {
            return false;
        }
        switch (text_[at_]) {
        case '{':
            return members(depth, [this](const GbkText&, int inner) { return skip(inner); });
        case '[':
            return items(depth, [this](int inner) { return skip(inner); });
        case '"':
            return string().has_value();
        default:
            return scalar();
        }
    }

    // Whether the next value is an object (or an array).
    bool atObject()
    {
        skipSpace();
        return at_ < text_.size() && text_[at_] == '{';
    }
    bool atArray()
    {
        skipSpace();
        return at_ < text_.size() && text_[at_] == '[';
    }

    // An object at the reading place: `member(name, depth)` reads each member's value
    // (or steps over it), in the order they come.
    template <class Member> bool members(int depth, Member&& member)
    {
        if (depth > kMaxDepth || !take('{')) {
            return false;
        }
        if (take('}')) {
            return true;
        }
        do {
            skipSpace();
            if (at_ >= text_.size() || text_[at_] != '"') {
                return false;
            }
            const std::optional<GbkText> name = string();
            if (!name || !take(':') || !member(*name, depth + 1)) {
                return false;
            }
        } while (take(','));
        return take('}');
    }

    // An array at the reading place: `item(depth)` reads each item.
    template <class Item> bool items(int depth, Item&& item)
    {
        if (depth > kMaxDepth || !take('[')) {
            return false;
        }
        if (take(']')) {
            return true;
        }
        do {
            if (!item(depth + 1)) {
                return false;
            }
        } while (take(','));
        return take(']');
    }

    // A value that is wanted when it is a string: `out` gets it, or nullopt for any
    // other kind of value, which is stepped over.
    bool stringOrOther(int depth, std::optional<GbkText>& out)
    {
        skipSpace();
        if (depth > kMaxDepth || at_ >= text_.size()) {
            return false;
        }
        if (text_[at_] != '"') {
            out.reset();
            return skip(depth);
        }
        out = string();
        return out.has_value();
    }

private:
    void skipSpace()
    {
        while (at_ < text_.size() &&
               (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\r' || text_[at_] == '\n')) {
            ++at_;
        }
    }

    bool take(char c)
    {
        skipSpace();
        if (at_ < text_.size() && text_[at_] == c) {
            ++at_;
            return true;
        }
        return false;
    }

    bool scalar()
    {
        const std::size_t start = at_;
        while (at_ < text_.size() &&
               std::string_view(",}] \t\r\n").find(text_[at_]) == std::string_view::npos) {
            ++at_;
        }
        return at_ > start;
    }

    static std::string utf8_of(unsigned code)
    {
        std::string utf8;
        if (code < 0x80) {
            utf8 += static_cast<char>(code);
        } else if (code < 0x800) {
            utf8 += static_cast<char>(0xC0 | (code >> 6));
            utf8 += static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            utf8 += static_cast<char>(0xE0 | (code >> 12));
            utf8 += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            utf8 += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            utf8 += static_cast<char>(0xF0 | (code >> 18));
            utf8 += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
            utf8 += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            utf8 += static_cast<char>(0x80 | (code & 0x3F));
        }
        return utf8;
    }

    // Four hex digits at the reading place, or nothing.
    std::optional<unsigned> hex4() const
    {
        if (at_ + 4 > text_.size()) {
            return std::nullopt;
        }
        unsigned unit = 0;
        for (std::size_t i = 0; i < 4; ++i) {
            const char h = text_[at_ + i];
            unit <<= 4;
            if (h >= '0' && h <= '9') {
                unit |= static_cast<unsigned>(h - '0');
            } else if (h >= 'a' && h <= 'f') {
                unit |= static_cast<unsigned>(h - 'a' + 10);
            } else if (h >= 'A' && h <= 'F') {
                unit |= static_cast<unsigned>(h - 'A' + 10);
            } else {
                return std::nullopt;
            }
        }
        return unit;
    }

    // A "\u" escape whose four digits are at the reading place. An emoji comes as two
    // escapes (a surrogate pair); a surrogate half on its own is no character, and what
    // follows it is read for itself. An escape without four hex digits is no character
    // either; the text after it stays.
    void escapedCharacter(std::string& out)
    {
        const std::optional<unsigned> unit = hex4();
        if (!unit) {
            out += '?';
            return;
        }
        at_ += 4;
        unsigned code = *unit;
        bool whole = code < 0xD800 || code > 0xDFFF;
        if (code >= 0xD800 && code <= 0xDBFF && text_.substr(at_, 2) == "\\u") {
            at_ += 2;
            const std::optional<unsigned> low = hex4();
            if (low && *low >= 0xDC00 && *low <= 0xDFFF) {
                at_ += 4;
                code = 0x10000 + ((code - 0xD800) << 10) + (*low - 0xDC00);
                whole = true;
            } else {
                at_ -= 2; // not the pair's second half: the next escape on its own
            }
        }
        if (!whole) {
            out += '?';
        } else {
            // GBK cannot spell what lies outside it either: utf8_to_gbk makes that "?".
            out += utf8_ ? utf8_of(code) : utf8_to_gbk(utf8_of(code));
        }
    }

    std::optional<GbkText> string()
    {
        ++at_; // "
        GbkText out;
        while (at_ < text_.size()) {
            const auto c = static_cast<unsigned char>(text_[at_]);
            if (c == '"') {
                ++at_;
                return out;
            }
            // In UTF-8 no byte of a longer character looks like ASCII, so bytes go singly.
            if (!utf8_ && c >= 0x81 && at_ + 1 < text_.size()) {
                out += text_.substr(at_, 2);
                at_ += 2;
                continue;
            }
            if (c != '\\') {
                out += static_cast<char>(c);
                ++at_;
                continue;
            }
            if (at_ + 1 >= text_.size()) {
                return std::nullopt;
            }
            const char e = text_[at_ + 1];
            at_ += 2;
            switch (e) {
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            case 't':
                out += '\t';
                break;
            case 'b':
            case 'f':
                break;
            case 'u':
                escapedCharacter(out);
                break;
            default: // \" \\ \/ and anything else stands for itself
                out += e;
                break;
            }
        }
        return std::nullopt;
    }

    std::string_view text_;
    bool utf8_;
    std::size_t at_ = 0;
};

// A photo's "url" as the extraction's markers cut it: without "//" in front and without
// the "_400x400.jpg" that names the size.
GbkText photo_address(std::string_view url)
{
    std::string_view address = url;
    if (address.substr(0, 2) == "//") {
        address.remove_prefix(2);
    }
    constexpr std::string_view kSize = "_400x400.jpg";
    if (address.size() >= kSize.size() && address.substr(address.size() - kSize.size()) == kSize) {
        address.remove_suffix(kSize.size());
    }
    return GbkText(address);
}

// A "photos" list: each item's "url" (a later "url" of the same item wins), as
// photo_address gives it; items without one, and a "photos" that is not a list, give
// none.
bool read_photos(Reader& reader, int depth, std::vector<GbkText>& out)
{
    out.clear();
    if (!reader.atArray()) {
        return reader.skip(depth);
    }
    return reader.items(depth, [&](int inner) {
        if (!reader.atObject()) {
            return reader.skip(inner);
        }
        std::optional<GbkText> url;
        const bool read = reader.members(inner, [&](const GbkText& name, int at) {
            return name == "url" ? reader.stringOrOther(at, url) : reader.skip(at);
        });
        if (read && url && !url->empty()) {
            out.push_back(photo_address(*url));
        }
        return read;
    });
}

// One item of "comments": a record when it is an object whose "content" is a string.
// Its photos are those of the review, then those of its follow-up ("append"). When a
// name comes twice, the later member counts.
bool read_comment(Reader& reader, int depth, std::vector<ReviewRecord>& records)
{
    if (!reader.atObject()) {
        return reader.skip(depth);
    }
    std::optional<GbkText> content;
    std::optional<GbkText> follow_up;
    std::vector<GbkText> photos;
    std::vector<GbkText> follow_up_photos;
    const bool read = reader.members(depth, [&](const GbkText& name, int at) {
        if (name == "content") {
            return reader.stringOrOther(at, content);
        }
        if (name == "photos") {
            return read_photos(reader, at, photos);
        }
        if (name != "append") {
            return reader.skip(at);
        }
        follow_up.reset();
        follow_up_photos.clear();
        if (!reader.atObject()) {
            return reader.skip(at);
        }
        return reader.members(at, [&](const GbkText& inner_name, int inner) {
            if (inner_name == "content") {
                return reader.stringOrOther(inner, follow_up);
            }
            if (inner_name == "photos") {
                return read_photos(reader, inner, follow_up_photos);
            }
            return reader.skip(inner);
        });
    });
    if (read && content) {
        ReviewRecord record;
        record.text = std::move(*content);
        record.follow_up = follow_up.value_or(GbkText());
        record.photos = std::move(photos);
        record.photos.insert(record.photos.end(), follow_up_photos.begin(), follow_up_photos.end());
        records.push_back(std::move(record));
    }
    return read;
}

// The strings of the records are in the source's encoding. Data that is not well formed
// gives no records at all.
std::vector<ReviewRecord> parse_records(std::string_view source, bool utf8)
{
    // The browser shows a text answer as markup, with "&", "<" and ">" escaped.
    const GbkText data = decode_page_entities(source);
    const std::size_t key = data.find("\"comments\":");
    if (key == GbkText::npos) {
        return {};
    }
    Reader reader(std::string_view(data).substr(key + std::string_view("\"comments\":").size()), utf8);
    std::vector<ReviewRecord> records;
    if (!reader.atArray()) {
        return {};
    }
    if (!reader.items(0, [&](int depth) { return read_comment(reader, depth, records); })) {
        return {};
    }
    return records;
}

} // namespace

std::vector<ReviewRecord> parse_review_records(std::string_view source)
{
    return parse_records(source, false);
}

std::vector<ReviewRecord> parse_review_records(const PageSource& page)
{
    std::vector<ReviewRecord> records = parse_records(page.unicode, true);
    for (ReviewRecord& record : records) {
        record.text_unicode = std::move(record.text);
        record.follow_up_unicode = std::move(record.follow_up);
        record.text = utf8_to_gbk(record.text_unicode);
        record.follow_up = utf8_to_gbk(record.follow_up_unicode);
        for (GbkText& photo : record.photos) {
            photo = utf8_to_gbk(photo);
        }
    }
    return records;
}

std::string ReviewRecord::unicode_text() const
{
    return text_unicode.empty() ? gbk_to_utf8(text) : text_unicode;
}

std::string ReviewRecord::unicode_follow_up() const
{
    return follow_up_unicode.empty() ? gbk_to_utf8(follow_up) : follow_up_unicode;
}

namespace {

GbkText without_cr(std::string_view text)
{
    GbkText out;
    out.reserve(text.size());
    for (const char c : text) {
        if (c != '\r') {
            out += c;
        }
    }
    return out;
}

} // namespace

std::vector<GbkText> reviews_in_collection(std::string_view collection_text)
{
    const GbkText text = without_cr(collection_text);
    const GbkText follow_up = "\n" + follow_up_line("");
    std::vector<GbkText> reviews;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find("\n\n", at);
        if (end == GbkText::npos) {
            end = text.size();
        }
        GbkText paragraph = text.substr(at, end - at);
        if (const std::size_t cut = paragraph.find(follow_up); cut != GbkText::npos) {
            paragraph.resize(cut);
        }
        if (!paragraph.empty()) {
            reviews.push_back(std::move(paragraph));
        }
        at = end + 2;
    }
    return reviews;
}

GbkText follow_up_line(std::string_view follow_up)
{
    static const GbkText label = utf8_to_gbk("追评：");
    return label + GbkText(follow_up);
}

FilteredPage filter_reviews(const std::vector<ReviewRecord>& records, const ReviewFilter& filter,
                            bool copy_short, SeenReviews& seen)
{
    FilteredPage page;
    for (const ReviewRecord& record : records) {
        if (is_skipped_review(record.text)) {
            continue;
        }
        if (filter.photos_only && record.photos.empty()) {
            continue;
        }
        if (filter.no_repeats) {
            if (!seen.insert(without_cr(record.text)).second) {
                continue;
            }
        }
        ReviewSelection& s = page.selection;
        s.collection_text += record.text;
        if (filter.follow_ups && !record.follow_up.empty()) {
            s.collection_text += "\r\n" + follow_up_line(record.follow_up);
        }
        s.collection_text += "\r\n\r\n";
        if (record.text.size() < kShortReviewBytes) {
            if (copy_short) {
                s.editing_text += record.text;
            }
            s.short_ones.push_back(record.text);
        }
        s.kept.push_back(record.text);
        page.photos.insert(page.photos.end(), record.photos.begin(), record.photos.end());
        ReviewRecord kept = record;
        if (!filter.follow_ups) {
            kept.follow_up.clear();
            kept.follow_up_unicode.clear();
        }
        page.kept.push_back(std::move(kept));
    }
    return page;
}

} // namespace qv::reviews
