// The batch's Qt-free half: reading the list of products, the folder names, the state
// kept in the output folder (and what a killed batch finds there), the retry policy,
// the pace and the summary.

#include "batch/batch.h"
#include "batch/state_store.h"

#include "common/csv.h"
#include "common/gbk.h"
#include "common/sqlite_db.h"
#include "tests/support/temp_data_dir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <set>
#include <thread>

#if defined(__unix__)
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif
#include <iterator>
#include <ostream>

namespace qv::batch {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Tests write their texts in UTF-8 and this turns them into the program's own encoding. Expected
// values then compare byte for byte with what the parsers give.
GbkText g(std::string_view utf8)
{
    return utf8_to_gbk(utf8);
}

// Copies the path's UTF-8 form byte for byte into a std::string. Folder names can then be compared
// with UTF-8 literals whatever the platform's native path encoding is.
std::string u(const fs::path& path)
{
    const std::u8string s = path.u8string();
    return std::string(s.begin(), s.end());
}

SiteHosts test_hosts()
{
    SiteHosts hosts;
    hosts.taobao_item = "127.0.0.1:8443";
    hosts.tmall_item = "localhost:8443";
    return hosts;
}

// Keeps the entries' order, so a comparison checks which products were taken, that each appears
// once, and the order they came in.
std::vector<GbkText> ids_of(const AddressList& list)
{
    std::vector<GbkText> ids;
    ids.reserve(list.entries.size());
    for (const auto& e : list.entries) {
        ids.push_back(e.item_id);
    }
    return ids;
}

std::string skipped_of(const AddressList& list)
{
    std::string text;
    for (const auto& s : list.skipped) {
        // Starts as the junk tag, so NotAProduct needs no assignment of its own in the switch
        // below.
        const char* why = "junk ";
        switch (s.why) {
        case SkippedLine::Why::Duplicate:
            why = "dup ";
            break;
        case SkippedLine::Why::LinkLeftOut:
            why = "link ";
            break;
        case SkippedLine::Why::LinkTooLong:
            why = "long ";
            break;
        case SkippedLine::Why::NotAProduct:
            break;
        }
        text += std::to_string(s.line) + why;
    }
    return text;
}

// Binary mode keeps CR, LF and BOM bytes as they are on disk. A file that cannot be opened gives
// an empty string.
std::string read_all(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Binary mode with truncation gives the file exactly these bytes, CRLF, BOM and NUL bytes
// included, and nothing left from an earlier write.
void write_all(const fs::path& file, std::string_view bytes)
{
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// ---------------------------------------------------------------------------------
// The list of products

struct ListCase
{
    // Printed by PrintTo and used by the instantiation's lambda as the test's name, so it must
    // stay a valid test-name identifier (letters, digits, underscores).
    const char* name;
    // Selects parse_address_csv on the raw bytes when true, and parse_address_text on the GBK form
    // of input when false.
    bool csv;
    std::string input; // UTF-8 unless the case says GBK
    // The item ids expected, in the order the list gives them.
    std::vector<GbkText> ids;
    std::string
        skipped; // "<line>dup " / "<line>junk " / "<line>link " / "<line>long " for each line reported
};

// gtest calls this when it prints a failing parameter; printing only the name keeps long or binary
// inputs out of the failure output.
void PrintTo(const ListCase& c, std::ostream* os)
{
    *os << c.name;
}

// An empty fixture that exists only so TEST_P can take ListCase parameters.
class AddressLists : public ::testing::TestWithParam<ListCase>
{
};

TEST_P(AddressLists, GiveEachProductOnceInOrder)
{
    const auto& c = GetParam();
    // Pasted text arrives in the program's own encoding; a file's bytes as they are.
    const AddressList list =
        c.csv ? parse_address_csv(c.input, test_hosts()) : parse_address_text(g(c.input), test_hosts());
    // Order counts: a duplicate must never move a product from the place where it first appeared.
    EXPECT_EQ(ids_of(list), c.ids);
    // Blank lines and lines starting with # must leave no trace here. Only real rejections appear,
    // with their tag.
    EXPECT_EQ(skipped_of(list), c.skipped);
    // error is the list-wide failure (an unreadable or refused file). None of these inputs may set
    // it, whatever lines they skip.
    EXPECT_TRUE(list.error.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, AddressLists,
    ::testing::Values(
        ListCase{"pasted_lines_crlf",
                 false,
                 "https://item.taobao.com/item.htm?id=880000000001\r\n"
                 "https://detail.tmall.com/item.htm?spm=a1&id=880000000002&skuId=4\r\n",
                 {"880000000001", "880000000002"},
                 ""},
        ListCase{"blank_lines_and_comments_skipped_silently",
                 false,
                 "\n   \n# 今天的商品\n\t https://item.taobao.com/item.htm?id=880000000003 \n\n",
                 {"880000000003"},
                 ""},
        ListCase{"duplicates_keep_the_first",
                 false,
                 "https://item.taobao.com/item.htm?id=880000000001\n"
                 "880000000002\n"
                 "https://detail.tmall.com/item.htm?id=880000000001&x=1\n"
                 "880000000002\n",
                 {"880000000001", "880000000002"},
                 "3dup 4dup "},
        ListCase{"junk_lines_reported",
                 false,
                 "hello\nhttps://item.taobao.com/item.htm?spm=a1z10\n1234567\n"
                 "https://item.taobao.com/item.htm?id=abc\n880000000004\n",
                 {"880000000004"},
                 "1junk 2junk 3junk 4junk "},
        ListCase{"address_inside_a_chat_line",
                 false,
                 "【淘宝】好物推荐 https://item.taobao.com/item.htm?id=880000000005&ali_refid=a 快来看\n",
                 {"880000000005"},
                 ""},
        ListCase{"id_parameter_is_not_skuId",
                 false,
                 "https://item.taobao.com/item.htm?skuId=880000000006\n",
                 {},
                 "1junk "},
        ListCase{"cr_only_line_ends",
                 false,
                 "880000000001\r880000000002\r880000000003\r",
                 {"880000000001", "880000000002", "880000000003"},
                 ""},
        ListCase{"cr_lf_and_crlf_mixed",
                 false,
                 "880000000001\r880000000002\n880000000003\r\n\r\nhello\r880000000004",
                 {"880000000001", "880000000002", "880000000003", "880000000004"},
                 "5junk "},
        ListCase{"several_on_a_line",
                 false,
                 "880000000001,880000000002;880000000003\t880000000004 "
                 "https://item.taobao.com/item.htm?id=880000000005\n",
                 {"880000000001", "880000000002", "880000000003", "880000000004", "880000000005"},
                 ""},
        ListCase{"a_row_copied_from_a_spreadsheet",
                 false,
                 "https://item.taobao.com/item.htm?id=880000000001\thttps://detail.tmall.com/"
                 "item.htm?id=880000000002\t备注\n",
                 {"880000000001", "880000000002"},
                 ""},
        ListCase{"a_tab_never_joins_two_ids", false, "12345678\t23456789\n", {"12345678", "23456789"}, ""},
        ListCase{"spaces_never_join_two_ids", false, "12345678 23456789\n", {"12345678", "23456789"}, ""},
        ListCase{"twice_on_one_line", false, "880000000001,880000000001\n", {"880000000001"}, "1dup "},
        ListCase{"id_parameter_past_twenty_digits",
                 false,
                 "https://item.taobao.com/item.htm?id=123456789012345678901\n",
                 {},
                 "1junk "},
        ListCase{"csv_first_column_that_is_a_product",
                 true,
                 "\xEF\xBB\xBF序号,商品链接,备注\r\n"
                 "1,https://item.taobao.com/item.htm?id=880000000007,\"好,评\"\r\n"
                 "2,880000000008,https://item.taobao.com/item.htm?id=880000000009\r\n"
                 "3,没有链接,\r\n"
                 ",,\r\n"
                 "4,\"https://item.taobao.com/item.htm?id=880000000007\",重复\r\n",
                 {"880000000007", "880000000008"},
                 "4junk 6dup "},
        // Old Mac spreadsheets end rows with CR alone.
        ListCase{
            "csv_cr_only_line_ends",
            true,
            "序号,商品链接\r1,880000000012\r2,\"https://item.taobao.com/item.htm?id=880000000013\"\r3,没有\r",
            {"880000000012", "880000000013"},
            "4junk "},
        ListCase{"csv_without_header_or_final_line_break",
                 true,
                 "https://item.taobao.com/item.htm?id=880000000010\n880000000011",
                 {"880000000010", "880000000011"},
                 ""}),
    [](const auto& info) { return std::string(info.param.name); });

// A product given as an address keeps that address as written, trimmed of spaces and its line end.
// A bare id gets one built on the test host.
TEST(AddressListEntries, KeepTheAddressAndMakeOneForABareId)
{
    // The leading spaces and the CRLF after the first address must not end up in the stored
    // address.
    const AddressList list =
        parse_address_text(g("  https://detail.tmall.com/item.htm?id=880000000002&skuId=4\r\n"
                             "880000000001\n"),
                           test_hosts());
    // ASSERT rather than EXPECT: the two checks below index entries[0] and entries[1] and must not
    // run on a shorter vector.
    ASSERT_EQ(list.entries.size(), 2u);
    // The tracking parameters after the id (skuId here) stay in the kept address; only the id is
    // pulled out of it.
    EXPECT_EQ(list.entries[0],
              (BatchEntry{"https://detail.tmall.com/item.htm?id=880000000002&skuId=4", "880000000002"}));
    // The bare id becomes an address on test_hosts().taobao_item, with the id as its only
    // parameter.
    EXPECT_EQ(list.entries[1],
              (BatchEntry{"https://127.0.0.1:8443/item.htm?id=880000000001", "880000000001"}));
}

struct LinkCase
{
    // Printed by PrintTo and used as the test name, so it must be a valid identifier.
    const char* name;
    // Chooses the CSV reader on raw bytes (true) or the text reader on GBK (false), as in
    // ListCase.
    bool csv;
    // UTF-8 source text, turned into GBK by g() for the text reader.
    std::string input;
    std::vector<std::pair<GbkText, GbkText>> expected; // item id, promotion link
    std::string reported = {};                         // as skipped_of gives it
};

// Prints only the name, so long link inputs stay out of failure messages.
void PrintTo(const LinkCase& c, std::ostream* os)
{
    *os << c.name;
}

// An empty fixture so TEST_P can take LinkCase parameters.
class AddressListLinks : public ::testing::TestWithParam<LinkCase>
{
};

// The column after a product's address may hold the promoter's link for it.
TEST_P(AddressListLinks, TakeTheLinkBesideTheProduct)
{
    // Each case gives an input and the id/link pairs it must yield.
    const auto& c = GetParam();
    // Same choice of reader as in AddressLists.
    const AddressList list =
        c.csv ? parse_address_csv(c.input, test_hosts()) : parse_address_text(g(c.input), test_hosts());
    // Collects id and link as pairs, so one comparison checks that each link stays with its own
    // product.
    std::vector<std::pair<GbkText, GbkText>> found;
    found.reserve(list.entries.size());
    for (const BatchEntry& e : list.entries) {
        found.emplace_back(e.item_id, e.link);
    }
    // A product with no link beside it must still appear, with an empty link.
    EXPECT_EQ(found, c.expected);
    // A rejected link is reported with the "link" or "long" tag while its product is kept.
    EXPECT_EQ(skipped_of(list), c.reported);
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, AddressListLinks,
    ::testing::Values(
        LinkCase{"comma_between",
                 false,
                 "https://item.taobao.com/item.htm?id=880000000001,https://s.click.taobao.com/t?e=a%3D1\n",
                 {{"880000000001", "https://s.click.taobao.com/t?e=a%3D1"}}},
        LinkCase{"tab_or_spaces_between_and_a_bare_id",
                 false,
                 "880000000002\thttps://s.tb.cn/h.x\n \t880000000003   https://s.tb.cn/h.y  \n",
                 {{"880000000002", "https://s.tb.cn/h.x"}, {"880000000003", "https://s.tb.cn/h.y"}}},
        LinkCase{"words_after_the_link_are_left_out",
                 false,
                 "880000000004 https://s.tb.cn/h.z 明天截止\n",
                 {{"880000000004", "https://s.tb.cn/h.z"}}},
        LinkCase{"no_link_on_a_line", false, "880000000005\n", {{"880000000005", ""}}},
        LinkCase{"a_chat_line_keeps_its_product_without_a_link",
                 false,
                 "好物 https://item.taobao.com/item.htm?id=880000000007 快来\n",
                 {{"880000000007", ""}}},
        LinkCase{"csv_field_after_the_product",
                 true,
                 "序号,商品链接,推广链接\r\n"
                 "1,https://item.taobao.com/item.htm?id=880000000008,https://s.tb.cn/h.a\r\n"
                 "2,880000000009,不是链接\r\n"
                 "3,880000000010\r\n",
                 {{"880000000008", "https://s.tb.cn/h.a"}, {"880000000009", ""}, {"880000000010", ""}}},
        LinkCase{"csv_link_with_spaces_inside_is_reported",
                 true,
                 "880000000011,\"https://s.tb.cn/h.b c\"\n",
                 {{"880000000011", ""}},
                 "1link "},
        // A link is the rest of its word: commas and semicolons belong to it.
        LinkCase{"commas_and_semicolons_inside_a_link",
                 false,
                 "880000000001 https://s.click.taobao.com/t?e=a,b;c=1\n"
                 "880000000002,https://uland.taobao.com/coupon/edit?a=1;b=2,3\n",
                 {{"880000000001", "https://s.click.taobao.com/t?e=a,b;c=1"},
                  {"880000000002", "https://uland.taobao.com/coupon/edit?a=1;b=2,3"}}},
        LinkCase{"links_shared_without_a_scheme",
                 false,
                 "880000000003 m.tb.cn/h.5Zx9\n880000000004,s.click.taobao.com/t?e=1\n",
                 {{"880000000003", "m.tb.cn/h.5Zx9"}, {"880000000004", "s.click.taobao.com/t?e=1"}}},
        LinkCase{"the_products_own_page_with_a_tracking_id_is_its_link",
                 false,
                 "https://item.taobao.com/item.htm?id=880000000005 "
                 "https://item.taobao.com/item.htm?id=880000000005&ali_trackid=2:mm_1\n",
                 {{"880000000005", "https://item.taobao.com/item.htm?id=880000000005&ali_trackid=2:mm_1"}}},
        LinkCase{"a_link_carrying_an_id_is_no_product",
                 false,
                 "880000000006\thttps://s.click.taobao.com/t?id=123456789&e=x\n",
                 {{"880000000006", "https://s.click.taobao.com/t?id=123456789&e=x"}}},
        LinkCase{"a_product_after_a_link_and_a_comma",
                 false,
                 "880000000007 https://s.tb.cn/h.x,880000000008\n",
                 {{"880000000007", "https://s.tb.cn/h.x"}, {"880000000008", ""}}},
        LinkCase{"a_link_too_long_for_a_qr_code_is_kept_and_reported",
                 false,
                 "880000000009 https://s.tb.cn/" + std::string(kMaxQrLinkBytes, 'a') + "\n",
                 {{"880000000009", "https://s.tb.cn/" + std::string(kMaxQrLinkBytes, 'a')}},
                 "1long "},
        LinkCase{"csv_link_without_a_scheme",
                 true,
                 "880000000012,m.tb.cn/h.abc\r\n",
                 {{"880000000012", "m.tb.cn/h.abc"}}},
        LinkCase{"csv_link_field_of_two_lines_is_reported_not_glued",
                 true,
                 "880000000013,\"https://s.tb.cn/h.b\nmore\"\r\n",
                 {{"880000000013", ""}},
                 "1link "},
        LinkCase{"csv_note_after_the_product_is_no_link",
                 true,
                 "880000000014,好评返现\r\n",
                 {{"880000000014", ""}}}),
    [](const auto& info) { return std::string(info.param.name); });

// The text of a skipped line is kept in GBK, without its line end, so the window can show the user
// what was left out.
TEST(AddressListEntries, SkippedLinesKeepTheirTextInGbk)
{
    // The first line is a product; the second is plain words and must be the only skipped line.
    const AddressList list = parse_address_text(g("880000000001\n商品一\n"), test_hosts());
    // ASSERT so skipped[0] is never read from an empty vector.
    ASSERT_EQ(list.skipped.size(), 1u);
    // The text is the line as the user gave it, converted, not a tag or a line number.
    EXPECT_EQ(list.skipped[0].text, g("商品一"));
}

// Files come as Windows programs save them: GBK or UTF-8, with or without a mark.
TEST(AddressListFiles, TextAndCsvInEitherEncoding)
{
    // Each test gets its own directory, so files from other tests cannot interfere.
    test::TempDataDir dir;
    // A non-ASCII file name checks that the reader opens paths by their UTF-8 form.
    const fs::path txt = dir.path() / u8"清单.txt";
    // UTF-8 with a BOM and a "#" comment line: the BOM must not spoil the first line, and the
    // comment must be skipped.
    write_all(txt,
              "\xEF\xBB\xBF# 说明\r\nhttps://item.taobao.com/item.htm?id=880000000001\r\n880000000002\r\n");
    // read_address_file takes the encoding from the bytes and the kind from the extension.
    EXPECT_EQ(ids_of(read_address_file(txt, test_hosts())),
              (std::vector<GbkText>{"880000000001", "880000000002"}));

    // An upper-case ".CSV" extension must still select the CSV reader.
    const fs::path gbk_csv = dir.path() / "LIST.CSV";
    // A GBK file with no BOM, whose second field has bare quotes inside an unquoted field.
    write_all(gbk_csv, g("链接,标题\r\nhttps://item.taobao.com/item.htm?id=880000000003,夏季\"T恤\"\r\n"));
    const AddressList from_gbk = read_address_file(gbk_csv, test_hosts());
    EXPECT_EQ(ids_of(from_gbk), (std::vector<GbkText>{"880000000003"}));
    // The header row "链接,标题" holds no product and must not be reported.
    EXPECT_TRUE(from_gbk.skipped.empty());

    // A CSV whose only data row holds no product.
    const fs::path junk_csv = dir.path() / "junk.csv";
    write_all(junk_csv, g("链接\r\n没有\r\n"));
    const AddressList junk = read_address_file(junk_csv, test_hosts());
    // Only the data row is reported; the header is not counted.
    ASSERT_EQ(junk.skipped.size(), 1u);
    // The reported text is in GBK even though the reader took raw file bytes.
    EXPECT_EQ(junk.skipped[0].text, g("没有"));

    // A file that does not exist gives no entries and a message in error rather than an exception.
    const AddressList missing = read_address_file(dir.path() / "none.txt", test_hosts());
    EXPECT_TRUE(missing.entries.empty());
    // The message is searched for rather than compared whole, so the path or OS text it may also
    // hold does not matter.
    EXPECT_NE(missing.error.find(g("读不出地址文件")), GbkText::npos);
}

// The same list saved by the encodings Windows programs offer.
std::string utf16(std::string_view utf8, bool big_endian)
{
    // Writes the byte order mark first, then one 16-bit unit per code point. Three-byte UTF-8
    // never goes above U+FFFF, so no surrogate pairs are needed. For example E9 93 BE gives
    // (0x9<<12)|(0x13<<6)|0x3E = 0x94FE, written FE 94 in little-endian order.
    std::string out = big_endian ? "\xFE\xFF" : "\xFF\xFE";
    // i moves by the byte length of each character, not by one, so the index advances inside the
    // loop body.
    for (std::size_t i = 0; i < utf8.size();) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        char32_t cp = c;
        // A lead byte of 0xE0 or more starts a three-byte sequence, which is the only multi-byte
        // form the test lists use.
        if (c >= 0xE0) {
            cp = ((c & 0x0F) << 12) | ((static_cast<unsigned char>(utf8[i + 1]) & 0x3F) << 6) |
                 (static_cast<unsigned char>(utf8[i + 2]) & 0x3F);
            i += 3;
        } else {
            ++i; // the list below is ASCII and three-byte characters only
        }
        // For ASCII, high is zero, so each letter becomes one byte plus a zero byte in the chosen
        // order.
        const char high = static_cast<char>(cp >> 8);
        const char low = static_cast<char>(cp & 0xFF);
        // Big-endian puts the high byte first, little-endian the low byte first, to match the mark
        // written above.
        out += big_endian ? std::string{high, low} : std::string{low, high};
    }
    return out;
}

struct EncodingCase
{
    // Printed by PrintTo and used as the test name.
    const char* name;
    // The extension decides whether the text or the CSV reader is used, so each encoding is run
    // through both.
    const char* file;
    // A plain function pointer; the captureless lambdas in the instantiation convert to it.
    std::string (*encode)(std::string_view utf8);
};

// Prints only the case name in failure messages.
void PrintTo(const EncodingCase& c, std::ostream* os)
{
    *os << c.name;
}

// An empty fixture so TEST_P can take EncodingCase parameters.
class ListFileEncodings : public ::testing::TestWithParam<EncodingCase>
{
};

TEST_P(ListFileEncodings, AreAllRead)
{
    const auto& c = GetParam();
    // A fresh directory for each encoding.
    test::TempDataDir dir;
    const fs::path file = dir.path() / c.file;
    // Four lines: a header word, a bare id, a line of words and an address. Every reader must find
    // the same two products in it.
    write_all(
        file,
        c.encode("链接\r\n880000000001\r\n商品\r\nhttps://item.taobao.com/item.htm?id=880000000002\r\n"));
    // The encoding is found from the bytes alone; nothing tells the reader what was used.
    const AddressList list = read_address_file(file, test_hosts());
    // No encoding listed here may make the file unreadable.
    EXPECT_TRUE(list.error.empty());
    EXPECT_EQ(ids_of(list), (std::vector<GbkText>{"880000000001", "880000000002"}));
    // ASSERT first, because back() on an empty vector is undefined.
    ASSERT_FALSE(list.skipped.empty());
    // Only the last report is checked. The header line may also be reported in a text file, but
    // "商品" must come last and be in GBK whatever the file's encoding.
    EXPECT_EQ(list.skipped.back().text, g("商品"));
}

// Each UTF-16 order is run as both text and CSV; UTF-8 with and without a mark, and GBK, complete
// the set.
INSTANTIATE_TEST_SUITE_P(
    Encodings, ListFileEncodings,
    ::testing::Values(
        EncodingCase{"utf16_little_endian_text", "a.txt", [](std::string_view t) { return utf16(t, false); }},
        EncodingCase{"utf16_big_endian_text", "a.txt", [](std::string_view t) { return utf16(t, true); }},
        EncodingCase{"utf16_little_endian_csv", "a.csv", [](std::string_view t) { return utf16(t, false); }},
        EncodingCase{"utf16_big_endian_csv", "a.csv", [](std::string_view t) { return utf16(t, true); }},
        EncodingCase{"utf8_with_mark", "a.txt",
                     [](std::string_view t) { return std::string(kUtf8Bom) + std::string(t); }},
        EncodingCase{"utf8_without_mark", "a.txt", [](std::string_view t) { return std::string(t); }},
        EncodingCase{"gbk_text", "a.txt", [](std::string_view t) { return utf8_to_gbk(t); }},
        EncodingCase{"gbk_csv", "a.csv", [](std::string_view t) { return utf8_to_gbk(t); }}),
    [](const auto& info) { return std::string(info.param.name); });

// A file that is not text at all must be refused as a whole.
TEST(AddressListFiles, APictureIsNoList)
{
    test::TempDataDir dir;
    const fs::path picture = dir.path() / "商品.png";
    // The length 29 is given because the bytes hold NUL characters, which would end a const char*
    // constructor early: 8 signature bytes, 4 bytes of length, "IHDR", a 12-digit id and a line
    // feed.
    write_all(picture, std::string("\x89PNG\r\n\x1A\n\0\0\0\rIHDR880000000001\n", 29));
    const AddressList list = read_address_file(picture, test_hosts());
    // The digits inside the binary data must not be taken as a product.
    EXPECT_TRUE(list.entries.empty());
    // Nothing is reported line by line either; the refusal is one message.
    EXPECT_TRUE(list.skipped.empty());
    // The error names the file as not being an address list.
    EXPECT_NE(list.error.find(g("不是地址清单")), GbkText::npos);
}

// ---------------------------------------------------------------------------------
// Folder names

struct FolderCase
{
    const char* name;
    // Holds the title as the site would give it, before any cleaning.
    std::string title; // UTF-8 (the test makes GBK of it)
    // The expected folder name in UTF-8, compared with u() of the result.
    std::string folder;
};

// Prints only the name, which keeps raw control characters out of the output.
void PrintTo(const FolderCase& c, std::ostream* os)
{
    *os << c.name;
}

// An empty fixture so TEST_P can take FolderCase parameters.
class FolderNames : public ::testing::TestWithParam<FolderCase>
{
};

TEST_P(FolderNames, AreSafeForEveryFileSystem)
{
    // The id is the same in each case, so only the title's cleaning and cutting are tested.
    EXPECT_EQ(u(product_folder_name("880000000001", g(GetParam().title))), GetParam().folder);
}

// Each forbidden character becomes its own "_" (so ?" gives two of them). Control characters,
// full-width spaces and runs of spaces become one space. Leading and trailing dots and spaces go,
// and a title left empty gives the id alone with no dash. Titles are cut at kFolderTitleChars
// characters, counted as characters and not bytes. In cut_then_trailing_space_dropped the 39
// letters plus the space make forty, and the space then goes. In the mixed case, twenty
// letter-and-character pairs are forty characters.
INSTANTIATE_TEST_SUITE_P(
    Titles, FolderNames,
    ::testing::Values(
        FolderCase{"plain_title", "夏季纯棉短袖T恤男", "880000000001-夏季纯棉短袖T恤男"},
        FolderCase{"forbidden_characters", "收纳盒/抽屉式\\3层:大号*加厚?\"新款\"<限时>|包邮",
                   "880000000001-收纳盒_抽屉式_3层_大号_加厚__新款__限时__包邮"},
        FolderCase{"control_characters_and_runs_of_spaces", "夏季\t\r\n短袖  \x7F T恤",
                   "880000000001-夏季 短袖 T恤"},
        FolderCase{"full_width_spaces_count_as_spaces", "　夏季　　短袖　", "880000000001-夏季 短袖"},
        FolderCase{"trailing_dots_and_spaces_dropped", "新款T恤... . ", "880000000001-新款T恤"},
        FolderCase{"leading_dots_dropped", "..隐藏", "880000000001-隐藏"},
        FolderCase{"empty_title", "", "880000000001"}, FolderCase{"nothing_left", " . .. ", "880000000001"},
        FolderCase{
            "long_chinese_title_cut_at_forty_characters",
            "一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十多出来的字",
            "880000000001-一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十"},
        FolderCase{"cut_then_trailing_space_dropped", "abcdefghijklmnopqrstuvwxyzabcdefghijklm 后面",
                   "880000000001-abcdefghijklmnopqrstuvwxyzabcdefghijklm"},
        FolderCase{"mixed_width_title_cut_on_a_character",
                   "A一B二C三D四E五F六G七H八I九J十K一L二M三N四O五P六Q七R八S九T十U一V二",
                   "880000000001-A一B二C三D四E五F六G七H八I九J十K一L二M三N四O五P六Q七R八S九T十"}),
    [](const auto& info) { return std::string(info.param.name); });

// Ids that never came through a checked reader still give one short name.
struct FolderIdCase
{
    // Printed by PrintTo and used as the test name.
    const char* name;
    // An id as a damaged state or a hand-made call could pass it, without the reader's checks.
    std::string id;
    // The expected name in UTF-8.
    std::string folder;
};

// Prints only the name in failure messages.
void PrintTo(const FolderIdCase& c, std::ostream* os)
{
    *os << c.name;
}

// An empty fixture so TEST_P can take FolderIdCase parameters.
class FolderNameIds : public ::testing::TestWithParam<FolderIdCase>
{
};

TEST_P(FolderNameIds, StayOneComponentInsideTheOutputFolder)
{
    // A short fixed title, so only the id's handling shows in the result.
    const fs::path name = product_folder_name(GetParam().id, g("标题"));
    // "../../../../tmp/x" is 17 characters and every one becomes "_", letters included; "/abs"
    // gives four.
    EXPECT_EQ(u(name), GetParam().folder);
    // A path of exactly one component cannot hold a separator, so the folder cannot land outside
    // the output folder.
    EXPECT_EQ(std::distance(name.begin(), name.end()), 1);
    // 255 bytes per name is the common file-system limit, and an id of 260 digits must not break
    // it.
    EXPECT_LE(name.native().size(), 255u);
}

// An over-long id keeps its first twenty digits, the same limit the state reader applies.
INSTANTIATE_TEST_SUITE_P(Ids, FolderNameIds,
                         ::testing::Values(FolderIdCase{"climbing_out", "../../../../tmp/x",
                                                        std::string(17, '_') + "-标题"},
                                           FolderIdCase{"absolute", "/abs", "____-标题"},
                                           FolderIdCase{"digits_past_twenty", std::string(260, '9'),
                                                        std::string(20, '9') + "-标题"}),
                         [](const auto& info) { return std::string(info.param.name); });

// A cut title is still UTF-8 that converts back without a replacement character.
TEST(FolderNamesCut, EndOnAWholeCharacter)
{
    // Sixty copies of a three-byte character, far past the cut.
    std::string title;
    for (int i = 0; i < 60; ++i) {
        title += "长";
    }
    // The id "1" keeps the prefix short: one digit and a dash, two bytes.
    const std::string name = u(product_folder_name("1", g(title)));
    // The result is 2 + kFolderTitleChars × 3 bytes only if the cut counts whole characters. A
    // byte-based cut would leave a partial sequence.
    EXPECT_EQ(name.size(), 2 + kFolderTitleChars * 3);
    // A name ending in a partial sequence would not survive the round trip through GBK unchanged.
    EXPECT_EQ(gbk_to_utf8(utf8_to_gbk(name)), name);
}

// ---------------------------------------------------------------------------------
// The state file

ProductRecord awkward_record()
{
    // Fills every field with something the CSV format must quote or preserve: a comma in the
    // address, quotes and a comma in the title, CRLF in the reason, quote and comma in the link,
    // and non-ASCII file paths in subfolders.
    ProductRecord p;
    p.address = "https://item.taobao.com/item.htm?id=880000000001&a=1,2";
    p.item_id = "880000000001";
    p.title = g("夏季\"纯棉\",短袖T恤男");
    p.shop = g("棉语小铺");
    p.price = "79.00-99.00";
    p.coupon = "39";
    p.after_coupon = "40";
    p.state = ProductState::Done;
    p.reason = g("第一行\r\n第二行");
    p.attempts = 2;
    p.link = "https://s.click.taobao.com/t?e=a,b%3D\"1\"";
    p.reviews = 5;
    p.photos = 3;
    p.gifs = 2;
    // Larger than 2^32, so a 32-bit field or parse anywhere along the way would change it.
    p.elapsed_ms = 12345678901;
    // Two paths, so the file list's separator and its order are checked too.
    p.files = {fs::path(u8"880000000001-夏季/优惠券.bmp"), fs::path(u8"880000000001-夏季/图片/1.jpg")};
    return p;
}

TEST(StateFile, EveryFieldComesBack)
{
    // A failed product with a parenthesised reason and attempts that are not zero.
    ProductRecord failed;
    failed.item_id = "880000000002";
    failed.address = "880000000002";
    failed.state = ProductState::Failed;
    failed.reason = g("页面打不开（HTTP 500）");
    failed.attempts = 2;
    // A waiting product built from defaults, checking that empty fields come back as defaults.
    ProductRecord waiting;
    waiting.item_id = "880000000003";
    // Copied from waiting, so only the id, state and attempts differ between the two.
    ProductRecord running = waiting;
    running.item_id = "880000000004";
    running.state = ProductState::Running;
    running.attempts = 1;
    // One record of each state the file must keep, the awkward one first.
    const std::vector<ProductRecord> products{awkward_record(), failed, waiting, running};

    // The whole state as one text.
    const std::string text = state_file_text(products);
    // The text begins with the UTF-8 mark, so spreadsheet programs open it as UTF-8.
    EXPECT_EQ(text.substr(0, 3), kUtf8Bom);
    // parse_state_file returns no value for a text it does not see as a state file.
    const auto back = parse_state_file(text);
    ASSERT_TRUE(back.has_value());
    // Comparing whole records checks every field, order included.
    EXPECT_EQ(*back, products);
}

// Texts from the site that a spreadsheet would take for a formula.
struct FormulaCase
{
    // Used as the test name.
    const char* name;
    // The text as the site might give it.
    std::string text; // UTF-8
    // The exact cell a CSV reader must see, leading apostrophe included.
    std::string cell; // as the summary's cell reads
};

// Prints only the name in failure messages.
void PrintTo(const FormulaCase& c, std::ostream* os)
{
    *os << c.name;
}

// An empty fixture so TEST_P can take FormulaCase parameters.
class FormulaCells : public ::testing::TestWithParam<FormulaCase>
{
};

TEST_P(FormulaCells, AreTextInTheSummaryAndComeBackFromTheState)
{
    const auto& c = GetParam();
    // Starts from the awkward record, so quoting and formula guarding are tested together.
    ProductRecord p = awkward_record();
    // The same text goes into four site-given fields, and each must be guarded.
    p.title = g(c.text);
    p.shop = g(c.text);
    p.reason = g(c.text);
    p.price = g(c.text);

    // Read back with the general CSV reader, as a spreadsheet would see it.
    const CsvTable summary = read_csv(summary_text({p}));
    // The header plus the one product's row.
    ASSERT_EQ(summary.rows.size(), 2u);
    // Summary columns 1, 2, 3 and 10 are title, shop, price and reason, as in the header checked
    // in SummaryReadsBackWithTheCsvReader.
    EXPECT_EQ(summary.rows[1][1], c.cell) << "title";
    EXPECT_EQ(summary.rows[1][2], c.cell) << "shop";
    EXPECT_EQ(summary.rows[1][3], c.cell) << "price";
    EXPECT_EQ(summary.rows[1][10], c.cell) << "reason";

    // The state file is written for the same single record.
    const std::string state = state_file_text({p});
    const CsvTable table = read_csv(state);
    ASSERT_EQ(table.rows.size(), 2u);
    // The state file's cell carries the same guard as the summary's.
    EXPECT_EQ(table.rows[1][2], c.cell) << "the state file is a spreadsheet's file too";
    // Parsing the state file removes the guard again.
    const auto back = parse_state_file(state);
    ASSERT_TRUE(back.has_value());
    ASSERT_EQ(back->size(), 1u);
    // The record comes back equal, so the apostrophe added on writing is never kept in the data.
    EXPECT_EQ(back->front(), p);
}

// A text starting with =, +, -, @, a tab or a CR gains a leading apostrophe. "'=1" becomes "''=1",
// while "'好" stays as it is. So an apostrophe is added only where the text would otherwise be read
// as a formula, or read back wrongly.
INSTANTIATE_TEST_SUITE_P(
    Texts, FormulaCells,
    ::testing::Values(FormulaCase{"link", "=HYPERLINK(\"http://x.cn\",\"点我\")",
                                  "'=HYPERLINK(\"http://x.cn\",\"点我\")"},
                      FormulaCase{"sum", "=1+1", "'=1+1"}, FormulaCase{"plus", "+86 店", "'+86 店"},
                      FormulaCase{"minus", "-5折", "'-5折"}, FormulaCase{"at", "@店长", "'@店长"},
                      FormulaCase{"tab", "\t=1", "'\t=1"}, FormulaCase{"carriage_return", "\r=1", "'\r=1"},
                      FormulaCase{"quote_then_formula", "'=1", "''=1"},
                      FormulaCase{"quote_then_text", "'好", "'好"},
                      FormulaCase{"plain", "夏季T恤", "夏季T恤"}),
    [](const auto& info) { return std::string(info.param.name); });

// State files as a crash, a full disk or a hand in a spreadsheet leave them.
struct DamageCase
{
    // Used as the test name.
    const char* name;
    std::string rows; // after the header "item_id,state,title\r\n"
    // The products kept, with their states, in file order.
    std::vector<std::pair<GbkText, ProductState>> kept;
    // The number of rows thrown away as unsound.
    int dropped;
    // The number of rows dropped because their id was already listed.
    int duplicates;
    // True when the file ends in the middle of a row.
    bool cut;
};

// Prints only the name in failure messages.
void PrintTo(const DamageCase& c, std::ostream* os)
{
    *os << c.name;
}

// An empty fixture so TEST_P can take DamageCase parameters.
class DamagedStateFiles : public ::testing::TestWithParam<DamageCase>
{
};

TEST_P(DamagedStateFiles, SayWhatIsWrongAndKeepWhatIsSound)
{
    const auto& c = GetParam();
    // The header holds only the three columns the rows use; other columns must default.
    const auto read = read_state_file("item_id,state,title\r\n" + c.rows);
    // A damaged state file still reads; what is wrong is reported in the result, not by an empty
    // optional.
    ASSERT_TRUE(read.has_value());
    std::vector<std::pair<GbkText, ProductState>> kept;
    // Only id and state are compared, enough to show which row won.
    for (const ProductRecord& p : read->products) {
        kept.emplace_back(p.item_id, p.state);
    }
    EXPECT_EQ(kept, c.kept);
    // The dropped count covers a cut final row as well as bad ids.
    EXPECT_EQ(read->dropped, c.dropped);
    // The count of repeated ids.
    EXPECT_EQ(read->duplicates, c.duplicates);
    // Whether the file ends mid-row.
    EXPECT_EQ(read->cut, c.cut);
    // damaged() must be true exactly when any of the three counts shows trouble.
    EXPECT_EQ(read->damaged(), c.dropped > 0 || c.duplicates > 0 || c.cut);
}

// A quoted field that never closes makes its whole row a cut row, though the row began sound. Ids
// that hold non-digits, are empty or run to 21 digits or more are dropped. When an id is listed
// twice, a Done row beats any other state, whichever comes first, and the product keeps the place
// of its first row.
INSTANTIATE_TEST_SUITE_P(
    Files, DamagedStateFiles,
    ::testing::Values(
        DamageCase{"sound",
                   "880000000001,完成,a\r\n880000000002,等待,b\r\n",
                   {{"880000000001", ProductState::Done}, {"880000000002", ProductState::Waiting}},
                   0,
                   0,
                   false},
        DamageCase{"cut_in_the_middle_of_a_row",
                   "880000000001,完成,a\r\n880000000002,等待,b\r\n8800000,等",
                   {{"880000000001", ProductState::Done}, {"880000000002", ProductState::Waiting}},
                   1,
                   0,
                   true},
        DamageCase{"cut_inside_a_quoted_field",
                   "880000000001,完成,a\r\n880000000002,完成,\"夏季\r\n",
                   {{"880000000001", ProductState::Done}},
                   1,
                   0,
                   true},
        DamageCase{"id_climbing_out_of_the_folder",
                   "../../../../tmp/x,等待,a\r\n880000000001,等待,b\r\n",
                   {{"880000000001", ProductState::Waiting}},
                   1,
                   0,
                   false},
        DamageCase{"absolute_id", "/abs,等待,a\r\n", {}, 1, 0, false},
        DamageCase{"id_of_260_digits", std::string(260, '7') + ",等待,a\r\n", {}, 1, 0, false},
        DamageCase{"id_of_21_digits", std::string(21, '1') + ",等待,a\r\n", {}, 1, 0, false},
        DamageCase{"empty_id", ",完成,a\r\n", {}, 1, 0, false},
        DamageCase{"listed_twice_the_later_done_row_wins",
                   "880000000001,等待,a\r\n880000000002,等待,b\r\n880000000001,完成,c\r\n",
                   {{"880000000001", ProductState::Done}, {"880000000002", ProductState::Waiting}},
                   0,
                   1,
                   false},
        DamageCase{"listed_twice_the_first_done_row_stays",
                   "880000000001,完成,a\r\n880000000001,失败,c\r\n",
                   {{"880000000001", ProductState::Done}},
                   0,
                   1,
                   false}),
    [](const auto& info) { return std::string(info.param.name); });

// Columns are taken by header name in any order. An unknown column ("extra") is ignored, and a
// missing one leaves the field at its default.
TEST(StateFile, ColumnsAreFoundByName)
{
    // No header or extra column here matches the order state_file_text writes.
    const auto back = parse_state_file("gifs,state,item_id,extra\r\n3,完成,880000000009,x\r\n");
    ASSERT_TRUE(back.has_value());
    ASSERT_EQ(back->size(), 1u);
    EXPECT_EQ((*back)[0].item_id, "880000000009");
    EXPECT_EQ((*back)[0].state, ProductState::Done);
    EXPECT_EQ((*back)[0].gifs, 3);
    // There is no attempts column, so the default of 0 is kept.
    EXPECT_EQ((*back)[0].attempts, 0);
}

// A file cut before its first product (empty, or inside its header) is a state file
// cut short, not another file: the backup can mend it.
TEST(StateFile, CutBeforeItsFirstProductIsACutStateFile)
{
    // A state with no products: the mark and the header line only.
    const std::string whole = state_file_text({});
    // Lengths 0, 3, 9 and all but the last two bytes: an empty file, the mark alone, part of the
    // header, and the header without its ending.
    for (std::size_t length : {std::size_t{0}, std::size_t{3}, std::size_t{9}, whole.size() - 2}) {
        // Each cut must read as a cut state file with no products.
        const auto read = read_state_file(whole.substr(0, length));
        ASSERT_TRUE(read.has_value()) << length;
        EXPECT_TRUE(read->cut) << length;
        EXPECT_TRUE(read->products.empty()) << length;
    }
    // The whole header is a sound, empty state.
    const auto sound = read_state_file(whole);
    ASSERT_TRUE(sound.has_value());
    EXPECT_FALSE(sound->damaged());
}

TEST(StateFile, OtherFilesAreNotStateFiles)
{
    // Plain text with no state header is not taken as a state file.
    EXPECT_FALSE(parse_state_file("hello world\n").has_value());
    // The summary is also a CSV with a mark, but its header differs, so it must be refused.
    EXPECT_FALSE(parse_state_file(summary_text({awkward_record()})).has_value());
}

// ---------------------------------------------------------------------------------
// The batch in its folder

class BatchFolder : public ::testing::Test
{
protected:
    // A non-ASCII name with a space checks path handling on every call that takes the folder.
    fs::path folder() const { return dir_.path() / u8"输出 文件夹"; }

    // One entry per id, with an item-page address.
    static std::vector<BatchEntry> list(std::initializer_list<const char*> ids)
    {
        std::vector<BatchEntry> entries;
        for (const char* id : ids) {
            // The entry's address first, its item id second.
            entries.push_back({std::string("https://item.taobao.com/item.htm?id=") + id, id});
        }
        return entries;
    }

    // A successful report with every counted field set, so a test can see each value land in the
    // record and the summary.
    static ProductReport good(const char* title)
    {
        ProductReport r;
        r.ok = true;
        r.title = g(title);
        r.shop = g("小铺");
        r.price = "99.00";
        r.coupon = "49";
        r.after_coupon = "50";
        r.reviews = 5;
        r.photos = 3;
        r.gifs = 3;
        // One file path, so a finished record has a file list that is not empty.
        r.files = {fs::path("a/1.gif")};
        return r;
    }

    // Sets only the reason; the tests pass it as a failed attempt.
    static ProductReport bad(const char* reason)
    {
        ProductReport r;
        r.reason = g(reason);
        return r;
    }

    // Just the states, in product order, for short comparisons.
    static std::vector<ProductState> states(const Batch& batch)
    {
        std::vector<ProductState> s;
        for (const auto& p : batch.products()) {
            s.push_back(p.state);
        }
        return s;
    }

    // Each test gets its own directory, so folders never carry over between tests.
    test::TempDataDir dir_;
};

using S = ProductState;

// The call order: open with the list, next gives the index to run, start(index, ms), then
// finish(index, report, ms). The ms values are clock readings the batch uses for elapsed time.
TEST_F(BatchFolder, KilledBatchContinuesWithTheProductInProgress)
{
    {
        // The scope ends with the object destroyed and nothing flushed or released, as a killed
        // process leaves it.
        Batch batch(folder());
        ASSERT_TRUE(batch.open(list({"880000000001", "880000000002", "880000000003"}))) << batch.error();
        // A new list starts at its first product.
        ASSERT_EQ(batch.next(), 0u);
        // Started at 1000 and finished at 4000, so 3000 ms of elapsed time, as checked below.
        ASSERT_TRUE(batch.start(0, 1000));
        ASSERT_TRUE(batch.finish(0, good("第一个"), 4000));
        ASSERT_EQ(batch.next(), 1u);
        // Product 1 is left Running when the scope ends.
        ASSERT_TRUE(batch.start(1, 7000));
        // Killed here: the object goes without another word, as the process would.
    }
    // The start of product 1 is already on disk without a flush: each change is saved as it is
    // made.
    const SavedState on_disk = read_saved_state(folder());
    ASSERT_EQ(on_disk.products.size(), 3u);
    EXPECT_EQ(on_disk.products[1].state, S::Running);
    // The CSV copy is not written on changes, so it does not exist yet.
    EXPECT_FALSE(fs::exists(batch_state_file(folder()))) << "no change writes the whole state";

    // A new object on the same folder, as the next run of the program would make.
    Batch again(folder());
    ASSERT_TRUE(again.open(list({"880000000001", "880000000002", "880000000003"}))) << again.error();
    // The Running product becomes Waiting again; the finished one stays Done.
    EXPECT_EQ(states(again), (std::vector<S>{S::Done, S::Waiting, S::Waiting}));
    EXPECT_EQ(again.products()[0].title, g("第一个"));
    // 4000 − 1000, as saved by finish.
    EXPECT_EQ(again.products()[0].elapsed_ms, 3000);
    EXPECT_EQ(again.products()[1].attempts, 0) << "the killed attempt does not count";
    // The interrupted product is the first one to run again.
    EXPECT_EQ(again.next(), 1u);
}

// A folder of the earlier versions, its CSV state left by a crash: the running product
// is taken as not done, finished ones stay finished, and an empty list continues the
// batch exactly where it stopped.
TEST_F(BatchFolder, StateLeftRunningByACrashIsNotDone)
{
    // A folder holding only the earlier CSV state, with no database yet.
    fs::create_directories(folder());
    // One row in each state, with attempts and reasons to check what is carried over.
    write_all(batch_state_file(folder()), "item_id,address,state,attempts,reason\r\n"
                                          "880000000001,a1,完成,1,\r\n"
                                          "880000000002,a2,失败,2,HTTP 500\r\n"
                                          "880000000003,a3,进行中,2,超时\r\n"
                                          "880000000004,a4,等待,0,\r\n");
    Batch batch(folder());
    // An empty list adds nothing; the batch is what the folder holds.
    ASSERT_TRUE(batch.open({})) << batch.error();
    // Only the Running row changes, to Waiting.
    EXPECT_EQ(states(batch), (std::vector<S>{S::Done, S::Failed, S::Waiting, S::Waiting}));
    // The interrupted attempt is taken off: 2 becomes 1.
    EXPECT_EQ(batch.products()[2].attempts, 1);
    // The reason of the interrupted product is kept.
    EXPECT_EQ(batch.products()[2].reason, g("超时"));
    // The first waiting product in file order.
    EXPECT_EQ(batch.next(), 2u);
    // Makes sure everything is written before the state is read back from disk.
    ASSERT_TRUE(batch.flush()) << batch.error();
    // Taken up into the database at once, the repair with it.
    EXPECT_EQ(read_saved_state(folder()).products, batch.products());
}

// A first run leaves product 0 done and product 1 failed after kMaxAttempts failed attempts.
TEST_F(BatchFolder, ADifferentListKeepsTheFolderProductsAndAddsTheNew)
{
    {
        Batch batch(folder());
        ASSERT_TRUE(batch.open(list({"880000000001", "880000000002", "880000000003", "880000000004"})));
        ASSERT_TRUE(batch.start(0, 0));
        ASSERT_TRUE(batch.finish(0, good("一"), 10));
        // Each failed attempt is a full start and finish; the last one makes the product Failed.
        for (int attempt = 0; attempt < kMaxAttempts; ++attempt) {
            ASSERT_TRUE(batch.start(1, 0));
            ASSERT_TRUE(batch.finish(1, bad("空白页"), 10));
        }
    }
    Batch batch(folder());
    // A new list that repeats two products out of order and adds one new id.
    std::vector<BatchEntry> other = list({"880000000009", "880000000004", "880000000001"});
    // Only product 04's address changes between the two lists.
    other[1].address = "https://detail.tmall.com/item.htm?id=880000000004";
    // Products the folder already holds keep their place; new ones are added after them.
    ASSERT_TRUE(batch.open(other)) << batch.error();
    std::vector<GbkText> ids;
    for (const auto& p : batch.products()) {
        ids.push_back(p.item_id);
    }
    // 880000000003 is waiting though no longer listed: only the user drops it;
    // 880000000004 takes the new address.
    EXPECT_EQ(ids, (std::vector<GbkText>{"880000000001", "880000000002", "880000000003", "880000000004",
                                         "880000000009"}));
    // States carry over; the new product waits.
    EXPECT_EQ(states(batch), (std::vector<S>{S::Done, S::Failed, S::Waiting, S::Waiting, S::Waiting}));
    // The latest list's address replaces the stored one.
    EXPECT_EQ(batch.products()[3].address, "https://detail.tmall.com/item.htm?id=880000000004");
    // 03 is the first waiting product, though the new list does not name it.
    EXPECT_EQ(batch.next(), 2u);
}

// A stopped batch of a hundred, ten done; the user adds one address and starts again.
TEST_F(BatchFolder, AnAddedAddressJoinsAStoppedBatch)
{
    // Ids 880000000100 to 880000000199, in order.
    std::vector<std::string> ids;
    ids.reserve(100);
    for (int i = 0; i < 100; ++i) {
        ids.push_back(std::to_string(880000000100 + i));
    }
    std::vector<BatchEntry> all;
    all.reserve(ids.size());
    for (const std::string& id : ids) {
        all.push_back({"https://item.taobao.com/item.htm?id=" + id, id});
    }
    {
        Batch batch(folder());
        ASSERT_TRUE(batch.open(all));
        // The first ten are finished in the first run.
        for (std::size_t i = 0; i < 10; ++i) {
            ASSERT_TRUE(batch.start(i, 0));
            ASSERT_TRUE(batch.finish(i, good("好"), 10));
        }
    }
    Batch batch(folder());
    // A list holding only the new id.
    ASSERT_TRUE(batch.open(list({"880000000999"}))) << batch.error();
    // The hundred from the folder plus the one added.
    ASSERT_EQ(batch.products().size(), 101u);
    // The old products keep their order in front of the new one.
    EXPECT_EQ(batch.products()[99].item_id, ids[99]);
    // The new product comes last.
    EXPECT_EQ(batch.products()[100].item_id, "880000000999");
    // The eleventh product, index 10, is the first not done.
    EXPECT_EQ(batch.next(), 10u);
    // The addition is saved at open, before any product runs.
    EXPECT_EQ(read_saved_state(folder()).products.size(), 101u);
}

TEST_F(BatchFolder, AFailedProductIsTriedOnceMoreThenTheBatchGoesOn)
{
    Batch batch(folder());
    ASSERT_TRUE(batch.open(list({"880000000001", "880000000002", "880000000003"})));

    ASSERT_TRUE(batch.start(0, 0));
    // The first failure does not fail the product: it waits again, with the reason kept.
    ASSERT_TRUE(batch.finish(0, bad("连接被拒绝"), 100));
    EXPECT_EQ(batch.products()[0].state, S::Waiting);
    EXPECT_EQ(batch.products()[0].reason, g("连接被拒绝"));
    // next gives the same product again rather than moving on.
    ASSERT_EQ(batch.next(), 0u) << "the retry comes before the next product";
    ASSERT_TRUE(batch.start(0, 200));
    // The second failure makes the product Failed, with the newer reason.
    ASSERT_TRUE(batch.finish(0, bad("没有商品信息"), 300));
    EXPECT_EQ(batch.products()[0].state, S::Failed);
    EXPECT_EQ(batch.products()[0].reason, g("没有商品信息"));
    // Both attempts counted.
    EXPECT_EQ(batch.products()[0].attempts, 2);
    // Elapsed time is the sum of the attempts: (100 − 0) + (300 − 200) = 200.
    EXPECT_EQ(batch.products()[0].elapsed_ms, 200);
    // start refuses a Failed product.
    EXPECT_FALSE(batch.start(0, 400)) << "a failed product is not started again";

    ASSERT_EQ(batch.next(), 1u);
    ASSERT_TRUE(batch.start(1, 400));
    // A failed report may still carry a title, as when some of the page was read.
    ProductReport partly = bad("评论列表打不开");
    partly.title = g("第二个");
    ASSERT_TRUE(batch.finish(1, partly, 500));
    ASSERT_TRUE(batch.start(1, 600));
    // A good second attempt makes the product Done and clears the reason of the first.
    ASSERT_TRUE(batch.finish(1, good("第二个"), 700));
    EXPECT_EQ(batch.products()[1].state, S::Done);
    EXPECT_TRUE(batch.products()[1].reason.empty());
    EXPECT_EQ(batch.next(), 2u);

    // What a restart finds on disk is the same.
    ASSERT_TRUE(batch.flush()) << batch.error();
    batch.release_folder(); // as when the program that ran it has ended
    Batch again(folder());
    ASSERT_TRUE(again.open({}));
    // The reopened batch holds exactly what the first one had.
    EXPECT_EQ(again.products(), batch.products());

    // retry_failed turns each Failed product back into Waiting, with its attempts reset.
    ASSERT_TRUE(again.retry_failed());
    EXPECT_EQ(again.products()[0].state, S::Waiting);
    EXPECT_EQ(again.products()[0].attempts, 0);
    // The retried product is first in order again.
    EXPECT_EQ(again.next(), 0u);
}

// A product done without a picture keeps what it lacks as its reason, in the state
// file and in the summary; a later attempt that lacks nothing clears it.
TEST_F(BatchFolder, ADoneProductKeepsWhatItLacks)
{
    Batch batch(folder());
    ASSERT_TRUE(batch.open(list({"880000000001", "880000000002"})));
    ASSERT_TRUE(batch.start(0, 0));
    // A good report with a reason: the product is done but something is missing.
    ProductReport lacking = good("第一个");
    lacking.reason = g("商品主图未能读取");
    // The reason is kept on a Done product instead of being cleared as on success.
    ASSERT_TRUE(batch.finish(0, lacking, 10));
    EXPECT_EQ(batch.products()[0].state, S::Done);
    EXPECT_EQ(batch.products()[0].reason, g("商品主图未能读取"));
    // Done is final even with a reason; next moves on.
    EXPECT_EQ(batch.next(), 1u) << "a product done is not tried again";

    ASSERT_TRUE(batch.flush()) << batch.error();
    batch.release_folder(); // as when the program that ran it has ended
    Batch again(folder());
    ASSERT_TRUE(again.open({}));
    // The reason of a Done product survives a reopen.
    EXPECT_EQ(again.products(), batch.products());
    const CsvTable table = read_csv(read_all(batch_summary_file(folder())));
    // Header plus one row: product 2 has not finished, so it has none.
    ASSERT_EQ(table.rows.size(), 2u) << "the finished product's row";
    // Column 9 is the state and column 10 the reason.
    EXPECT_EQ(table.rows[1][9], "完成");
    EXPECT_EQ(table.rows[1][10], "商品主图未能读取");

    // A failed attempt and then a clean success.
    ASSERT_TRUE(again.start(1, 20));
    ProductReport failed = bad("超时");
    ASSERT_TRUE(again.finish(1, failed, 30));
    ASSERT_TRUE(again.start(1, 40));
    ASSERT_TRUE(again.finish(1, good("第二个"), 50));
    EXPECT_EQ(again.products()[1].state, S::Done);
    // A success with no reason clears the earlier one.
    EXPECT_TRUE(again.products()[1].reason.empty());
}

TEST_F(BatchFolder, OneProductAtATime)
{
    Batch batch(folder());
    ASSERT_TRUE(batch.open(list({"880000000001", "880000000002"})));
    ASSERT_TRUE(batch.start(0, 0));
    // next gives nothing while a product runs.
    EXPECT_FALSE(batch.next().has_value());
    // A second product cannot start until the running one finishes or is abandoned.
    EXPECT_FALSE(batch.start(1, 0));
    EXPECT_FALSE(batch.finish(1, good("x"), 0)) << "only the running product can finish";
    // An index past the list is refused as well.
    EXPECT_FALSE(batch.start(5, 0));
}

TEST_F(BatchFolder, AStoppedProductWaitsAgainWithoutCountingTheAttempt)
{
    Batch batch(folder());
    ASSERT_TRUE(batch.open(list({"880000000001"})));
    ASSERT_TRUE(batch.start(0, 0));
    // One counted attempt.
    ASSERT_TRUE(batch.finish(0, bad("超时"), 10));
    // The second attempt starts.
    ASSERT_TRUE(batch.start(0, 20));
    // abandon ends the running attempt without counting it.
    ASSERT_TRUE(batch.abandon(0));
    EXPECT_EQ(batch.products()[0].state, S::Waiting);
    // Still 1, the failed attempt only.
    EXPECT_EQ(batch.products()[0].attempts, 1);
    // abandon works only on the running product.
    EXPECT_FALSE(batch.abandon(0));
}

// 批量状态.csv is the readable copy, written when asked (a pause, a stop, the end),
// never per change; it reads back to the batch's products.
TEST_F(BatchFolder, TheReadableCopyIsWrittenWhenAskedAndReadsBack)
{
    Batch batch(folder());
    ASSERT_TRUE(batch.open(list({"880000000001", "880000000002"})));
    ASSERT_TRUE(batch.start(0, 0));
    ASSERT_TRUE(batch.finish(0, good("一"), 10));
    ASSERT_TRUE(batch.start(1, 20));
    // Flushing alone does not write the copy.
    ASSERT_TRUE(batch.flush()) << batch.error();
    // No copy exists until it is asked for.
    EXPECT_FALSE(fs::exists(batch_state_file(folder())));
    // Asks for the copy; the flush that follows makes sure it is on disk.
    batch.write_copy();
    ASSERT_TRUE(batch.flush()) << batch.error();
    // The copy parses to the batch's current products, the running one included.
    EXPECT_EQ(parse_state_file(read_all(batch_state_file(folder()))), batch.products());
}

TEST_F(BatchFolder, ADamagedStateWithoutABackupKeepsItsSoundRowsAndSaysSo)
{
    fs::create_directories(folder());
    // A sound row, a row whose id has a path in it, and a repeat of the first id in a weaker
    // state.
    write_all(batch_state_file(folder()),
              "item_id,state\r\n880000000001,完成\r\n../x,等待\r\n880000000001,等待\r\n");
    Batch batch(folder());
    ASSERT_TRUE(batch.open({})) << batch.error();
    // The bad id is dropped and the repeat merged, which leaves one product.
    ASSERT_EQ(batch.products().size(), 1u);
    // Done beats the later Waiting row for the same id.
    EXPECT_EQ(batch.products()[0].state, S::Done);
    // The notice gives the number of products kept.
    EXPECT_NE(batch.notice().find(g("恢复了 1 个商品")), GbkText::npos);

    batch.release_folder(); // as when the program that ran it has ended
    Batch sound(folder());
    ASSERT_TRUE(sound.open({}));
    // The second open gives no notice, so a damage is told only once.
    EXPECT_TRUE(sound.notice().empty()) << "the rewritten file is sound";
}

// A write that fails stops the batch: the next step answers false with why, and the
// worker tells at once.
TEST_F(BatchFolder, UnwritableSummaryStopsTheBatch)
{
    Batch batch(folder());
    ASSERT_TRUE(batch.open(list({"880000000001", "880000000002"})));
    GbkText told;
    // The callback is how the worker hears of a failure as soon as it happens.
    batch.on_write_failure([&told](const GbkText& why) { told = why; });
    // A folder where the summary should be: no row can be appended to it.
    fs::create_directory(batch_summary_file(folder()));
    // The start itself still works.
    ASSERT_TRUE(batch.start(0, 0));
    // finish changes the record in memory and answers true; the failed write shows only later.
    EXPECT_TRUE(batch.finish(0, good("一"), 10)) << "the change is made; its write comes after";
    // The failure to append the summary row shows at the flush.
    EXPECT_FALSE(batch.flush());
    // The callback got the same text that error() now gives.
    EXPECT_EQ(told, batch.error());
    // After a failed write, each further step is refused.
    EXPECT_FALSE(batch.start(1, 20));
    // The message names the summary file.
    EXPECT_NE(batch.error().find(g("汇总文件")), GbkText::npos) << batch.error();
    // The folder is named between 【 and 】 in UTF-8, as u() gives it.
    EXPECT_NE(batch.error().find(g("【" + u(folder()) + "】，这个文件夹无法写入")), GbkText::npos)
        << "the message names the folder and says it cannot be written";

    // The product's row is committed; the summary row it is owed stops the next open.
    batch.release_folder(); // as when the program that ran it has ended
    // Another batch cannot open while the owed summary row still cannot be written.
    Batch other(folder());
    EXPECT_FALSE(other.open({}));
    EXPECT_FALSE(other.error().empty());
    // Removes the directory that blocked the summary.
    fs::remove(batch_summary_file(folder()));
    Batch mended(folder());
    // Now the open writes the owed row.
    ASSERT_TRUE(mended.open({})) << mended.error();
    EXPECT_EQ(mended.products()[0].state, S::Done);
    const CsvTable summary = read_csv(read_all(batch_summary_file(folder())));
    ASSERT_EQ(summary.rows.size(), 2u);
    // The row belongs to the product finished before the failure.
    EXPECT_EQ(summary.rows[1][0], "880000000001");
}

TEST_F(BatchFolder, AForeignFileIsNotOverwritten)
{
    fs::create_directories(folder());
    // A CSV file whose header holds no state columns.
    const std::string foreign = "name,phone\r\nzhang,123\r\n";
    write_all(batch_state_file(folder()), foreign);
    Batch batch(folder());
    // open refuses rather than replacing the file.
    EXPECT_FALSE(batch.open(list({"880000000001"})));
    // The foreign file's bytes are untouched.
    EXPECT_EQ(read_all(batch_state_file(folder())), foreign);
    // No database is made beside it either.
    EXPECT_FALSE(fs::exists(batch_database_file(folder())));
}

TEST_F(BatchFolder, SummaryReadsBackWithTheCsvReader)
{
    Batch batch(folder());
    ASSERT_TRUE(batch.open(list({"880000000001", "880000000002", "880000000003"})));
    ASSERT_TRUE(batch.start(0, 0));
    // Quotes and a comma in the title test the summary's CSV quoting.
    ProductReport first = good("夏季\"纯棉\",短袖");
    first.price = "79.00-99.00";
    first.coupon = "39";
    first.after_coupon = "40";
    ASSERT_TRUE(batch.finish(0, first, 10));
    // Product 1 fails kMaxAttempts times, with a line break in its reason.
    for (int attempt = 0; attempt < kMaxAttempts; ++attempt) {
        ASSERT_TRUE(batch.start(1, 0));
        ASSERT_TRUE(batch.finish(1, bad("HTTP 500\n服务器错误"), 10));
    }
    ASSERT_TRUE(batch.flush()) << batch.error();

    const std::string bytes = read_all(batch_summary_file(folder()));
    // The summary starts with the UTF-8 mark, as the state file does.
    EXPECT_EQ(bytes.substr(0, 3), kUtf8Bom);
    const CsvTable table = read_csv(bytes);
    // Every quote is closed and every row whole.
    EXPECT_TRUE(table.well_formed);
    // Eleven columns. A failed product has empty text fields and zero counts. Product 3 is still
    // waiting and has no row.
    const std::vector<CsvRow> expected{
        {"商品ID", "标题", "店铺", "价格", "优惠券", "券后价", "评论数", "图片数", "GIF数", "状态", "原因"},
        {"880000000001", "夏季\"纯棉\",短袖", "小铺", "79.00-99.00", "39", "40", "5", "3", "3", "完成", ""},
        {"880000000002", "", "", "", "", "", "0", "0", "0", "失败", "HTTP 500\n服务器错误"},
    };
    EXPECT_EQ(table.rows, expected);
}

// ---------------------------------------------------------------------------------
// A folder of the earlier versions, whose state is a CSV file

// Writes an earlier version's CSV state (and its backup) for these products.
std::vector<ProductRecord> numbered(int from, int count, ProductState state = ProductState::Done)
{
    // Builds records for ids 880000000000 + from up to from + count − 1, each with an address, a
    // title and the given state.
    std::vector<ProductRecord> products;
    for (int i = from; i < from + count; ++i) {
        ProductRecord p;
        // A long long sum, because 880000000000 does not fit in an int.
        p.item_id = std::to_string(880000000000LL + i);
        p.address = "https://item.taobao.com/item.htm?id=" + p.item_id;
        p.state = state;
        // Waiting products have no attempts yet; any other state starts with one.
        p.attempts = state == ProductState::Waiting ? 0 : 1;
        p.title = g("商品") + p.item_id;
        products.push_back(std::move(p));
    }
    return products;
}

// The same as the AddressList overload, for record vectors.
std::vector<GbkText> ids_of(const std::vector<ProductRecord>& products)
{
    std::vector<GbkText> ids;
    ids.reserve(products.size());
    for (const ProductRecord& p : products) {
        ids.push_back(p.item_id);
    }
    return ids;
}

// Damaged CSV states as a full disk, a crash of the earlier versions or a hand leave
// them, each beside its backup.
struct ImportCase
{
    const char* name;
    // The bytes written as the state file.
    std::string state;
    std::string backup; // none when empty
    // The ids that must be kept, in order.
    std::vector<GbkText> ids;
    int from_backup; // -1: the state is sound, nothing told
};

void PrintTo(const ImportCase& c, std::ostream* os)
{
    *os << c.name;
}

std::string ten_state()
{
    // Six done products, 1 to 6, then four waiting, 7 to 10.
    std::vector<ProductRecord> products = numbered(1, 6);
    std::vector<ProductRecord> waiting = numbered(7, 4, ProductState::Waiting);
    products.insert(products.end(), waiting.begin(), waiting.end());
    return state_file_text(products);
}

// The first `rows` rows of a state file, each whole with its line end.
std::string first_rows(const std::string& text, int rows)
{
    // Cuts after the line end of the header and then `rows` rows. For example rows = 6 keeps the
    // header and products 1 to 6.
    std::size_t at = 0;
    for (int r = 0; r <= rows; ++r) { // the header, then `rows` rows
        // Moves past each CRLF in turn; find starts where the last one ended.
        at = text.find("\r\n", at) + 2;
    }
    return text.substr(0, at);
}

// The ids numbered() would give, for expected values.
std::vector<GbkText> ids_from(int from, int count)
{
    return ids_of(numbered(from, count));
}

class DamagedCsvImports : public ::testing::TestWithParam<ImportCase>
{
protected:
    // A fresh directory for each case.
    test::TempDataDir dir_;
};

TEST_P(DamagedCsvImports, KeepEveryProductEitherFileHolds)
{
    const auto& c = GetParam();
    // The folder is made here, so each case writes its own files.
    const fs::path folder = dir_.path() / "out";
    fs::create_directories(folder);
    write_all(batch_state_file(folder), c.state);
    if (!c.backup.empty()) {
        // The backup is written only for cases that have one.
        write_all(batch_backup_file(folder), c.backup);
    }
    // read_saved_state gives what the window shows before any batch is opened.
    const SavedState looked = read_saved_state(folder);
    EXPECT_EQ(ids_of(looked.products), c.ids) << "what the window shows when the folder is chosen";
    // The folder is damaged exactly in the cases that give a count from the backup.
    EXPECT_EQ(looked.damaged, c.from_backup >= 0);

    Batch batch(folder);
    // Open must succeed in every case here; damage is reported, not fatal.
    ASSERT_TRUE(batch.open({})) << batch.error();
    // The same products as read_saved_state gave.
    EXPECT_EQ(ids_of(batch.products()), c.ids);
    // A sound state: no notice and no damaged copy.
    if (c.from_backup < 0) {
        EXPECT_TRUE(batch.notice().empty()) << batch.notice();
        EXPECT_FALSE(fs::exists(batch_damaged_file(folder)));
        return;
    }
    // The notice says the state was damaged and gives the count of products kept.
    EXPECT_NE(batch.notice().find(g("已损坏")), GbkText::npos) << batch.notice();
    EXPECT_NE(batch.notice().find(g("恢复了 " + std::to_string(c.ids.size()) + " 个商品")), GbkText::npos)
        << batch.notice();
    // The backup is mentioned only when rows came from it.
    EXPECT_EQ(batch.notice().find(g("备份")) != GbkText::npos, c.from_backup > 0) << batch.notice();
    // The damaged file is kept aside byte for byte.
    EXPECT_EQ(read_all(batch_damaged_file(folder)), c.state) << "the damaged file is kept as it was";
}

// cut_right_after_a_line_end keeps 1–6 from the state and takes 7–10 from the backup, hence 4. An
// empty or header-cut state takes all 10 from the backup. A backup of products 50–54, or one that
// is itself cut, is not used, so only 1–2 are kept, with 0 from the backup.
INSTANTIATE_TEST_SUITE_P(
    Folders, DamagedCsvImports,
    ::testing::Values(
        ImportCase{"sound", ten_state(), first_rows(ten_state(), 6), ids_from(1, 10), -1},
        ImportCase{"cut_right_after_a_line_end", first_rows(ten_state(), 6), ten_state(), ids_from(1, 10), 4},
        ImportCase{"cut_inside_a_row", first_rows(ten_state(), 6) + "88000000000", ten_state(),
                   ids_from(1, 10), 4},
        ImportCase{"empty", "", ten_state(), ids_from(1, 10), 10},
        ImportCase{"cut_inside_its_header", ten_state().substr(0, 9), ten_state(), ids_from(1, 10), 10},
        ImportCase{"backup_of_another_batch", first_rows(ten_state(), 2) + "88000000000",
                   state_file_text(numbered(50, 5)), ids_from(1, 2), 0},
        ImportCase{"damaged_backup_is_not_taken", first_rows(ten_state(), 2) + "88000000000",
                   first_rows(ten_state(), 8) + "88", ids_from(1, 2), 0}),
    [](const auto& info) { return std::string(info.param.name); });

// A second damage goes beside the first damaged file, never over it.
TEST_F(BatchFolder, ASecondDamageKeepsTheFirstDamagedFile)
{
    fs::create_directories(folder());
    // The first damaged copy already exists.
    write_all(batch_damaged_file(folder()), "the first damage");
    // Three whole rows and a partial one.
    const std::string cut = first_rows(ten_state(), 3) + "8800";
    write_all(batch_state_file(folder()), cut);
    Batch batch(folder());
    ASSERT_TRUE(batch.open({})) << batch.error();
    // The first copy is untouched.
    EXPECT_EQ(read_all(batch_damaged_file(folder())), "the first damage");
    // The second copy goes to the numbered name.
    EXPECT_EQ(read_all(batch_damaged_file(folder(), 2)), cut);
    // The notice names the file that was actually written.
    EXPECT_NE(batch.notice().find(g("批量状态.损坏2.csv")), GbkText::npos) << batch.notice();
}

#if defined(__unix__)
// The damaged file cannot be kept aside (the disk is full): nothing is taken up, the
// state file stays as it was, and the user is told, instead of a notice that says the
// rows were kept.
TEST_F(BatchFolder, AFailedCopyOfADamagedStateStopsTheOpen)
{
    fs::create_directories(folder());
    const std::string cut = first_rows(ten_state(), 3) + "8800";
    write_all(batch_state_file(folder()), cut);
    // Root writes anything a mode forbids; a file-size limit holds for root too.
    rlimit before{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
    // Ignoring SIGXFSZ makes an oversized write fail with an error instead of killing the test
    // process.
    const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = before;
    // 16 bytes is less than the cut state file, so copying it aside must fail.
    small.rlim_cur = 16;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    Batch batch(folder());
    const bool opened = batch.open({});
    // The limit and handler are restored before any assertion can leave the test.
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &before), 0);
    std::signal(SIGXFSZ, old_handler);
    // The open fails when the damaged file cannot be kept aside.
    EXPECT_FALSE(opened);
    // The message names the copy that could not be made.
    EXPECT_NE(batch.error().find(g("无法另存为 批量状态.损坏.csv")), GbkText::npos) << batch.error();
    // The state file is left as it was.
    EXPECT_EQ(read_all(batch_state_file(folder())), cut);
    // No database, so nothing was taken up.
    EXPECT_FALSE(fs::exists(batch_database_file(folder())));
}
#endif

// 批量汇总.csv grows by a row per finished product; a row half written when the
// program was killed is cut off by the next one instead of being kept.
TEST_F(BatchFolder, TheSummaryGrowsByOneRowPerFinishedProduct)
{
    Batch batch(folder());
    ASSERT_TRUE(batch.open(list({"880000000001", "880000000002", "880000000003"})));
    ASSERT_TRUE(batch.start(0, 0));
    ASSERT_TRUE(batch.finish(0, good("一"), 10));
    ASSERT_TRUE(batch.start(1, 10));
    // The first failure leaves product 1 waiting for another attempt.
    ASSERT_TRUE(batch.finish(1, bad("超时"), 20)) << "waiting for its second attempt: no row yet";
    ASSERT_TRUE(batch.flush()) << batch.error();
    const std::string first = read_all(batch_summary_file(folder()));
    // Header plus product 0's row.
    EXPECT_EQ(read_csv(first).rows.size(), 2u);
    {
        // Appends a partial row with no line end, as a write cut off by a kill leaves it.
        std::ofstream torn(batch_summary_file(folder()), std::ios::binary | std::ios::app);
        torn << "880000000009,半";
    }
    ASSERT_TRUE(batch.start(1, 20));
    ASSERT_TRUE(batch.finish(1, good("二"), 30));
    ASSERT_TRUE(batch.flush()) << batch.error();
    const std::string second = read_all(batch_summary_file(folder()));
    // Earlier rows are kept byte for byte; only the torn tail is replaced.
    ASSERT_EQ(second.substr(0, first.size()), first);
    const CsvTable table = read_csv(second);
    // The partial row is gone, so the file parses whole.
    EXPECT_TRUE(table.well_formed);
    ASSERT_EQ(table.rows.size(), 3u);
    // The new row belongs to product 1.
    EXPECT_EQ(table.rows[2][0], "880000000002");
    EXPECT_EQ(table.rows[2][9], "完成");
}

// A folder of the earlier versions resumes exactly where it stopped: what was done is
// not done again, the summary is written anew from the finished products, and the CSV
// is left as it was.
TEST_F(BatchFolder, ACsvFolderIsTakenUpOnceAndResumes)
{
    fs::create_directories(folder());
    // Three done products, changed below into done, failed and running.
    std::vector<ProductRecord> products = numbered(1, 3);
    // Elapsed time and files must carry over from the CSV.
    products[0].elapsed_ms = 4321;
    products[0].files = {fs::path(u8"880000000001-商品/优惠券.bmp")};
    products[1].state = S::Failed;
    products[1].attempts = 2;
    products[1].reason = g("页面打不开");
    products[2].state = S::Running;
    // Products 4 and 5 waiting.
    std::vector<ProductRecord> waiting = numbered(4, 2, S::Waiting);
    products.insert(products.end(), waiting.begin(), waiting.end());
    const std::string csv = state_file_text(products);
    write_all(batch_state_file(folder()), csv);
    // An old summary that open must replace.
    write_all(batch_summary_file(folder()), "an earlier summary with every product");

    Batch batch(folder());
    ASSERT_TRUE(batch.open({})) << batch.error();
    std::vector<ProductRecord> expected = products;
    // Running becomes Waiting, and its one attempt (from numbered) goes back to 0.
    expected[2].state = S::Waiting;
    expected[2].attempts = 0;
    EXPECT_EQ(batch.products(), expected);
    // A sound CSV gives no notice.
    EXPECT_TRUE(batch.notice().empty());
    // The interrupted product, index 2, comes first.
    EXPECT_EQ(batch.next(), 2u);
    ASSERT_TRUE(batch.flush()) << batch.error();
    // The CSV is left as it was.
    EXPECT_EQ(read_all(batch_state_file(folder())), csv);
    const CsvTable summary = read_csv(read_all(batch_summary_file(folder())));
    // The summary is written anew: the header, then the done and the failed product.
    ASSERT_EQ(summary.rows.size(), 3u);
    EXPECT_EQ(summary.rows[1][0], "880000000001");
    EXPECT_EQ(summary.rows[2][9], "失败");

    // The database is the state from now on: a changed CSV file is not read again.
    write_all(batch_state_file(folder()), state_file_text(numbered(90, 1)));
    batch.release_folder(); // as when the program that ran it has ended
    Batch again(folder());
    ASSERT_TRUE(again.open({})) << again.error();
    // The reopened batch reads only the database.
    EXPECT_EQ(again.products(), expected);
}

#if defined(__unix__)
// Killed at any moment, a batch loses no product whose finish was written, its summary
// holds exactly one whole row per finished product once opened again, and the database
// holds together.
TEST_F(BatchFolder, AKillAtAnyMomentLosesNoFinishedProduct)
{
    // Enough products that the child does not finish before the kills run out.
    constexpr int kProducts = 400;
    std::vector<BatchEntry> entries;
    for (int i = 0; i < kProducts; ++i) {
        const std::string id = std::to_string(880000100000LL + i);
        entries.push_back({"https://item.taobao.com/item.htm?id=" + id, id});
    }
    // A fixed seed makes the kill timings the same on every run.
    std::mt19937 random(20261213);
    // Each round continues the same folder where the last kill left it.
    for (int round = 0; round < 12; ++round) {
        int pipe_ends[2];
        // The child writes each finished index here once its flush has succeeded.
        ASSERT_EQ(pipe(pipe_ends), 0);
        // A child process, so SIGKILL can stop it at any point.
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The child only writes.
            close(pipe_ends[0]);
            Batch batch(folder());
            if (!batch.open(entries)) {
                // _exit skips destructors and exit handlers, as a killed process would; each code
                // tells which step failed.
                _exit(3);
            }
            while (const auto next = batch.next()) {
                const std::size_t i = *next;
                // The flush comes before the report, so any index told has its finish on disk.
                if (!batch.start(i, 0) || !batch.finish(i, good("好"), 10) || !batch.flush()) {
                    _exit(4);
                }
                // Told only once the finish is on disk.
                const auto told = static_cast<std::uint32_t>(i);
                // A short write ends the child with code 5.
                if (write(pipe_ends[1], &told, sizeof told) != sizeof told) {
                    _exit(5);
                }
            }
            _exit(0);
        }
        // With the write end closed here, read returns 0 once the child is gone.
        close(pipe_ends[1]);
        // Kill after a few products, at a moment that falls anywhere inside a product.
        const int wait_for = 1 + static_cast<int>(random() % 6);
        // Indexes the child reported, collected from the pipe.
        std::set<std::uint32_t> finished;
        std::uint32_t told = 0;
        // Waits until wait_for distinct products have been reported.
        while (static_cast<int>(finished.size()) < wait_for &&
               read(pipe_ends[0], &told, sizeof told) == sizeof told) {
            finished.insert(told);
        }
        // Up to 3 ms more before the kill.
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 3000));
        kill(child, SIGKILL);
        // Drains reports written before the kill.
        while (read(pipe_ends[0], &told, sizeof told) == sizeof told) {
            finished.insert(told);
        }
        close(pipe_ends[0]);
        int status = 0;
        // Reaps the child before reopening its folder.
        ASSERT_EQ(waitpid(child, &status, 0), child);

        Batch batch(folder());
        ASSERT_TRUE(batch.open({})) << batch.error();
        // Any summary row owed from the kill is written here.
        ASSERT_TRUE(batch.flush()) << batch.error();
        std::set<std::string> done;
        for (std::size_t i = 0; i < batch.products().size(); ++i) {
            if (batch.products()[i].state == S::Done) {
                done.insert(batch.products()[i].item_id);
            }
            // No product is left Running after a reopen.
            EXPECT_NE(batch.products()[i].state, S::Running) << "round " << round;
        }
        for (const std::uint32_t i : finished) {
            // Every product reported as finished is Done.
            EXPECT_TRUE(done.contains(entries[i].item_id)) << "round " << round << ", product " << i;
        }
        const CsvTable summary = read_csv(read_all(batch_summary_file(folder())));
        EXPECT_TRUE(summary.well_formed) << "round " << round;
        // A multiset, so a row written twice would show.
        std::multiset<std::string> rows;
        for (std::size_t r = 1; r < summary.rows.size(); ++r) {
            rows.insert(summary.rows[r][0]);
        }
        // Exactly one summary row per Done product.
        EXPECT_EQ(rows, std::multiset<std::string>(done.begin(), done.end())) << "round " << round;
        // All products finished: stop early.
        if (done.size() == kProducts) {
            break;
        }
    }
    auto db = SqliteDb::open(batch_database_file(folder()));
    ASSERT_TRUE(db);
    // The database is whole after every kill.
    EXPECT_TRUE(db->integrity_check());
}
#endif

// ---------------------------------------------------------------------------------
// Progress and pace

TEST_F(BatchFolder, TimeLeftFollowsTheMeanOfTheFinishedProducts)
{
    Batch batch(folder());
    ASSERT_TRUE(
        batch.open(list({"880000000001", "880000000002", "880000000003", "880000000004", "880000000005"})));
    // progress(now in ms, pause) gives no time left until a product has finished.
    EXPECT_FALSE(batch.progress(0, 3s).time_left.has_value()) << "no estimate before a product has finished";

    ASSERT_TRUE(batch.start(0, 0));
    // Product 0 took 1000 ms.
    ASSERT_TRUE(batch.finish(0, good("一"), 1000));
    // Product 1 fails kMaxAttempts times, 1500 ms each.
    for (int attempt = 0; attempt < kMaxAttempts; ++attempt) {
        ASSERT_TRUE(batch.start(1, 0));
        ASSERT_TRUE(batch.finish(1, bad("x"), 1500));
    }
    // Means: (1000 + 3000) / 2 = 2000 per product; three left, each after a pause.
    BatchProgress p = batch.progress(0, 3s);
    EXPECT_EQ(p.total, 5);
    EXPECT_EQ(p.done, 1);
    EXPECT_EQ(p.failed, 1);
    EXPECT_EQ(p.left, 3);
    // Three left, each the 2000 ms mean plus the 3000 ms pause: 3 × 5000 = 15000.
    EXPECT_EQ(p.time_left, 15000ms);

    // Product 2 starts at 10000.
    ASSERT_TRUE(batch.start(2, 10000));
    // At 10500 the running product has 2000 − 500 = 1500 ms left; no pause is added for it.
    p = batch.progress(10500, 3s);
    EXPECT_EQ(p.left, 3);
    // Plus the two waiting ones at 5000 each, 11500 in all.
    EXPECT_EQ(p.time_left, 1500ms + 2 * 5000ms);
    p = batch.progress(20000, 3s);
    // A product running past the mean counts as zero.
    EXPECT_EQ(p.time_left, 2 * 5000ms) << "a product running longer than the mean adds nothing";
}

TEST(Pace, PausesSpreadAroundTheBaseAndRepeatWithTheSeed)
{
    // A 3000 ms base with 0.3 spread, so pauses range from 2100 to 3900 ms.
    const PaceSettings pace{3000ms, 0.3};
    // The same seed for a and b, a different one for c.
    std::mt19937 a(42);
    std::mt19937 b(42);
    std::mt19937 c(7);
    std::vector<std::chrono::milliseconds> first;
    std::vector<std::chrono::milliseconds> second;
    std::vector<std::chrono::milliseconds> other;
    for (int i = 0; i < 400; ++i) {
        first.push_back(next_pause(pace, a));
        second.push_back(next_pause(pace, b));
        other.push_back(next_pause(pace, c));
    }
    // The same seed gives the same pauses.
    EXPECT_EQ(first, second);
    // Another seed gives others.
    EXPECT_NE(first, other);
    const auto [low, high] = std::minmax_element(first.begin(), first.end());
    // Within base × (1 − spread).
    EXPECT_GE(*low, 2100ms);
    // Within base × (1 + spread).
    EXPECT_LE(*high, 3900ms);
    // Both sides of the base are used, close to the ends.
    EXPECT_LT(*low, 2300ms);
    EXPECT_GT(*high, 3700ms);
}

TEST(Pace, NoSpreadIsTheBase)
{
    std::mt19937 random(1);
    // With no spread, the pause is the base exactly.
    EXPECT_EQ(next_pause({1500ms, 0.0}, random), 1500ms);
    // With a base of 0, the pause is 0 whatever the spread.
    EXPECT_EQ(next_pause({0ms, 0.3}, random), 0ms);
}

// The folder is held from the open on, by the state itself: a second batch on it (here in
// the same program, as another copy would be) is refused without touching its state, and
// takes it once the first has given it up.
TEST_F(BatchFolder, ASecondBatchOnTheFolderIsRefusedUntilTheFirstEnds)
{
    Batch first(folder());
    ASSERT_TRUE(first.open(list({"880000000001", "880000000002"}))) << first.error();
    // The first batch is running a product.
    ASSERT_TRUE(first.start(0, 0));

    Batch second(folder());
    // The second open is refused while the first holds the folder.
    EXPECT_FALSE(second.open(list({"880000000003"})));
    // The message is folder_held_message in GBK.
    EXPECT_EQ(second.error(), utf8_to_gbk(folder_held_message(folder())));
    ASSERT_TRUE(first.flush()) << first.error();
    // The first batch still works after the refusal.
    EXPECT_EQ(first.products().size(), 2u);
    EXPECT_EQ(first.products()[0].state, S::Running) << "the refused open changed nothing";

    first.release_folder();
    // After release_folder the second opens, adding 03 to the two products already there.
    ASSERT_TRUE(second.open(list({"880000000003"}))) << second.error();
    EXPECT_EQ(second.products().size(), 3u);
}

} // namespace
} // namespace qv::batch
