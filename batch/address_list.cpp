#include "batch/address_list.h"

#include "batch/list_text.h"
#include "collect/product.h"
#include "common/csv.h"
#include "common/files.h"
#include "common/gbk.h"

#include <algorithm>
#include <optional>
#include <set>

namespace qv::batch {

namespace fs = std::filesystem;

bool is_item_id(std::string_view text)
{
    return !text.empty() && text.size() <= 20 &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

namespace {

// What splits products on a line: all ASCII, never the second byte of a GBK character.
constexpr std::string_view kSeparators = ",; \t";

bool is_digits(std::string_view text)
{
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A byte of a web address as it is pasted: printable ASCII.
bool is_address_byte(char c)
{
    const auto u = static_cast<unsigned char>(c);
    return u > 0x20 && u < 0x80;
}

bool is_host_byte(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
}

// The item id of a product address, when it names one by an "id" parameter of digits.
std::optional<GbkText> address_id(std::string_view address)
{
    GbkText id = collect::item_id(address);
    if (!is_item_id(id)) {
        return std::nullopt;
    }
    for (const char* before : {"?id=", "&id="}) {
        if (address.find(std::string(before) + id) != std::string_view::npos) {
            return id;
        }
    }
    return std::nullopt;
}

// The product a line or a field names, if any.
std::optional<BatchEntry> product_of(std::string_view text, const SiteHosts& hosts)
{
    const GbkText cleaned = collect::clean_address(text);
    if (is_digits(cleaned) && cleaned.size() >= 8 && cleaned.size() <= 20) {
        return BatchEntry{collect::item_page_address(collect::ShopKind::Taobao, cleaned, hosts), cleaned};
    }
    if (const auto id = address_id(cleaned); id && cleaned.find(' ') == GbkText::npos) {
        return BatchEntry{cleaned, *id};
    }
    // A line copied from a chat carries words around the address: take the first web
    // address, up to a space or a character beyond ASCII.
    // A word that is no product address is passed whole: the web addresses glued
    // inside it are not tried one by one (that would take the square of its length).
    std::size_t at = cleaned.find("http");
    while (at != GbkText::npos) {
        const std::string_view rest = std::string_view(cleaned).substr(at);
        if (rest.substr(0, 7) != "http://" && rest.substr(0, 8) != "https://") {
            at = cleaned.find("http", at + 4);
            continue;
        }
        std::size_t end = 0;
        while (end < rest.size() && is_address_byte(rest[end])) {
            ++end;
        }
        const std::string_view word = rest.substr(0, end);
        if (const auto id = address_id(word)) {
            return BatchEntry{GbkText(word), *id};
        }
        at = cleaned.find("http", at + end);
    }
    return std::nullopt;
}

// Whether `text` begins as a web address does: a scheme, or a host name of two labels or
// more followed by a path, as short links are shared without one ("m.tb.cn/h.x").
bool starts_like_link(std::string_view text)
{
    if (text.starts_with("http://") || text.starts_with("https://")) {
        return true;
    }
    std::size_t i = 0;
    int labels = 0;
    bool letters = false; // in the last label: a host's top level is never all digits
    while (i < text.size()) {
        const std::size_t start = i;
        letters = false;
        while (i < text.size() && is_host_byte(text[i])) {
            letters = letters || (text[i] > '9');
            ++i;
        }
        if (i == start) {
            return false;
        }
        ++labels;
        if (i < text.size() && text[i] == '.') {
            ++i;
            continue;
        }
        break;
    }
    return labels >= 2 && letters && i < text.size() && text[i] == '/';
}

// The host of a web address, without its scheme.
std::string_view host_of(std::string_view address)
{
    if (const auto scheme = address.find("://"); scheme != std::string_view::npos) {
        address.remove_prefix(scheme + 3);
    }
    return address.substr(0, address.find_first_of("/?#"));
}

// Whether a web address after a product is the page of another item: the next product
// of a row copied from a spreadsheet, where anything else there is the product's link.
bool is_other_item_page(std::string_view word, const GbkText& product_id, const SiteHosts& hosts)
{
    const auto id = address_id(word);
    if (!id || *id == product_id) {
        return false;
    }
    const std::string_view page = word.substr(0, word.find('?'));
    const std::string_view host = host_of(word);
    return page.ends_with("/item.htm") || host == hosts.taobao_item || host == hosts.tmall_item;
}

// The length of the link at the start of `rest`: up to a space, a tab, a character beyond
// ASCII or the end; a comma or semicolon ends it only when a product follows ("link,id").
std::size_t link_length(std::string_view rest, const SiteHosts& hosts)
{
    std::size_t end = 0;
    while (end < rest.size() && is_address_byte(rest[end])) {
        if (rest[end] == ',' || rest[end] == ';') {
            const std::string_view after = rest.substr(end + 1);
            if (product_of(after.substr(0, after.find_first_of(kSeparators)), hosts)) {
                break;
            }
        }
        ++end;
    }
    while (end > 0 && (rest[end - 1] == ',' || rest[end - 1] == ';')) {
        --end;
    }
    return end;
}

enum class LinkNote { None, LeftOut, TooLong };

LinkNote note_of(const GbkText& link)
{
    return link.size() > kMaxQrLinkBytes ? LinkNote::TooLong : LinkNote::None;
}

// The products of one line of pasted text, each with the link after it.
std::vector<BatchEntry> products_of_line(std::string_view line, const SiteHosts& hosts, LinkNote& note)
{
    std::vector<BatchEntry> found;
    bool after_product = false;
    std::size_t i = 0;
    while (i < line.size()) {
        if (kSeparators.find(line[i]) != std::string_view::npos) {
            ++i;
            continue;
        }
        const std::string_view rest = line.substr(i);
        const std::string_view word = rest.substr(0, rest.find_first_of(kSeparators));
        if (after_product && starts_like_link(rest) &&
            !is_other_item_page(word, found.back().item_id, hosts)) {
            const std::size_t length = link_length(rest, hosts);
            found.back().link = GbkText(rest.substr(0, length));
            if (note_of(found.back().link) != LinkNote::None) {
                note = note_of(found.back().link);
            }
            after_product = false;
            i += std::max<std::size_t>(length, 1);
            continue;
        }
        i += word.size();
        if (auto entry = product_of(word, hosts)) {
            found.push_back(std::move(*entry));
            after_product = true;
            continue;
        }
        after_product = false;
    }
    return found;
}

// The promotion link of a CSV field: the whole field, one web address. A field that
// begins like one but holds spaces, line breaks or characters beyond ASCII is no link and
// is reported; any other text there (a note column) is left alone.
std::optional<GbkText> link_of_field(std::string_view field, LinkNote& note)
{
    const std::string_view blanks = " \t\r\n";
    const std::size_t first = field.find_first_not_of(blanks);
    if (first == std::string_view::npos) {
        return std::nullopt;
    }
    const std::string_view trimmed = field.substr(first, field.find_last_not_of(blanks) - first + 1);
    if (!starts_like_link(trimmed)) {
        return std::nullopt;
    }
    if (!std::all_of(trimmed.begin(), trimmed.end(), is_address_byte)) {
        note = LinkNote::LeftOut;
        return std::nullopt;
    }
    GbkText link(trimmed);
    if (note_of(link) != LinkNote::None) {
        note = note_of(link);
    }
    return link;
}

void report_link(AddressList& list, LinkNote note, int line, std::string_view text)
{
    if (note != LinkNote::None) {
        list.skipped.push_back(
            {line, GbkText(text),
             note == LinkNote::TooLong ? SkippedLine::Why::LinkTooLong : SkippedLine::Why::LinkLeftOut});
    }
}

// Adds a product unless its item id is listed already.
void add_entry(AddressList& list, std::set<GbkText>& seen, BatchEntry entry, int line, std::string_view text)
{
    if (!seen.insert(entry.item_id).second) {
        list.skipped.push_back({line, GbkText(text), SkippedLine::Why::Duplicate});
        return;
    }
    list.entries.push_back(std::move(entry));
}

// A field's line breaks as spaces: the lines of a quoted field are never glued together.
GbkText unglued(GbkText text)
{
    std::replace_if(
        text.begin(), text.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
    return text;
}

// Old Mac spreadsheets end rows with CR alone, which the CSV reader keeps inside a row.
std::string with_line_feeds(std::string_view bytes)
{
    std::string text;
    text.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const bool lone_cr = bytes[i] == '\r' && (i + 1 == bytes.size() || bytes[i + 1] != '\n');
        text.push_back(lone_cr ? '\n' : bytes[i]);
    }
    return text;
}

} // namespace

AddressList parse_address_text(std::string_view gbk_text, const SiteHosts& hosts)
{
    AddressList list;
    std::set<GbkText> seen;
    int number = 0;
    while (!gbk_text.empty()) {
        ++number;
        // CR, LF and CRLF all end a line (old Mac files, Windows, Linux).
        const auto end = gbk_text.find_first_of("\r\n");
        const std::string_view line = gbk_text.substr(0, end);
        std::size_t next = end == std::string_view::npos ? gbk_text.size() : end + 1;
        if (end != std::string_view::npos && gbk_text[end] == '\r' && next < gbk_text.size() &&
            gbk_text[next] == '\n') {
            ++next;
        }
        gbk_text.remove_prefix(next);
        const GbkText cleaned = collect::clean_address(line);
        if (cleaned.empty() || cleaned.front() == '#') {
            continue;
        }
        LinkNote note = LinkNote::None;
        std::vector<BatchEntry> found = products_of_line(line, hosts, note);
        if (found.empty()) {
            list.skipped.push_back({number, GbkText(line), SkippedLine::Why::NotAProduct});
        }
        report_link(list, note, number, line);
        for (BatchEntry& entry : found) {
            add_entry(list, seen, std::move(entry), number, line);
        }
    }
    return list;
}

AddressList parse_address_csv(std::string_view file_bytes, const SiteHosts& hosts)
{
    // The separators and quotes are ASCII bytes, which no GBK character holds as its
    // second byte: the rows can be split before the fields are converted.
    const std::string converted = with_line_feeds(utf16_as_utf8(file_bytes));
    file_bytes = converted;
    const bool utf8 = file_bytes.substr(0, kUtf8Bom.size()) == kUtf8Bom || is_utf8(file_bytes);
    const CsvTable table = read_csv(file_bytes);
    AddressList list;
    std::set<GbkText> seen;
    int number = 0;
    for (const CsvRow& row : table.rows) {
        ++number;
        GbkText whole;
        std::optional<BatchEntry> found;
        LinkNote note = LinkNote::None;
        for (std::size_t i = 0; i < row.size(); ++i) {
            const GbkText text = utf8 ? utf8_to_gbk(row[i]) : row[i];
            whole += (i > 0 ? "," : "") + text;
            if (!found) {
                found = product_of(unglued(text), hosts);
                if (found && i + 1 < row.size()) {
                    const GbkText next = utf8 ? utf8_to_gbk(row[i + 1]) : row[i + 1];
                    found->link = link_of_field(next, note).value_or(GbkText());
                }
            }
        }
        const GbkText cleaned = collect::clean_address(whole);
        if (found) {
            report_link(list, note, number, whole);
            add_entry(list, seen, std::move(*found), number, whole);
        } else if (!cleaned.empty() && cleaned.front() != '#' &&
                   cleaned.find_first_not_of(',') != GbkText::npos && number > 1) {
            list.skipped.push_back({number, whole, SkippedLine::Why::NotAProduct});
        }
    }
    return list;
}

AddressList read_address_file(const fs::path& file, const SiteHosts& hosts)
{
    const std::optional<std::string> bytes = read_native_file(file);
    if (!bytes) {
        AddressList list;
        list.error = utf8_to_gbk("读不出地址文件：" + utf8_of(file));
        return list;
    }
    // A picture or another program's file dropped on the list: NUL bytes are in no text
    // file but a UTF-16 one.
    const std::string_view head = std::string_view(*bytes).substr(0, 2);
    if (head != kUtf16LeBom && head != kUtf16BeBom && bytes->find('\0') != std::string::npos) {
        AddressList list;
        list.error = utf8_to_gbk("不是地址清单（文本或 CSV 文件）：" + utf8_of(file));
        return list;
    }
    std::string extension = utf8_of(file.extension());
    std::transform(extension.begin(), extension.end(), extension.begin(), [](unsigned char c) {
        return c < 0x80 ? static_cast<char>(std::tolower(c)) : static_cast<char>(c);
    });
    if (extension == ".csv") {
        return parse_address_csv(*bytes, hosts);
    }
    return parse_address_text(file_text_to_gbk(*bytes), hosts);
}

} // namespace qv::batch
