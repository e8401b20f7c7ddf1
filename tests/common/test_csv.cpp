// CSV as spreadsheets write and read it: quoting only where a field needs it, CRLF
// rows, the byte-order mark, and a reader that takes back whatever the writer made.

#include "common/csv.h"

#include <gtest/gtest.h>

#include <ostream>

namespace qv {
namespace {

// ---------------------------------------------------------------------------------
// Writing

struct WriteCase
{
    const char* name;
    // The fields handed to csv_row; line is the exact record expected back, always ending in CRLF.
    CsvRow row;
    std::string line;
};

// gtest calls this overload when it prints a parameter, so a failing case is shown by its name
// instead of as a raw dump of the struct's bytes.
void PrintTo(const WriteCase& c, std::ostream* os)
{
    *os << c.name;
}

class CsvWrite : public ::testing::TestWithParam<WriteCase>
{
};

TEST_P(CsvWrite, QuotesOnlyWhatNeedsIt)
{
    // The whole record is compared, terminator included: {"a,b", "c"} must become "\"a,b\",c\r\n",
    // with only the field holding the comma wrapped and the plain one left bare.
    EXPECT_EQ(csv_row(GetParam().row), GetParam().line);
}

// The last argument names each generated test after its case, so names must be unique and valid
// gtest identifiers. A byte-order mark at the start of the first field is quoted because the
// reader skips a mark at the very start of the text; after quoting, a quote comes first and the
// mark survives. Spaces and non-ASCII bytes alone never cause quoting.
INSTANTIATE_TEST_SUITE_P(
    Rows, CsvWrite,
    ::testing::Values(
        WriteCase{"plain_fields", {"a", "b c", "12.5"}, "a,b c,12.5\r\n"},
        WriteCase{"comma", {"a,b", "c"}, "\"a,b\",c\r\n"},
        WriteCase{"quote_doubled", {"say \"hi\""}, "\"say \"\"hi\"\"\"\r\n"},
        WriteCase{"line_feed", {"one\ntwo"}, "\"one\ntwo\"\r\n"},
        WriteCase{"carriage_return", {"one\rtwo"}, "\"one\rtwo\"\r\n"},
        WriteCase{"empty_fields", {"", "x", ""}, ",x,\r\n"},
        WriteCase{"leading_and_trailing_spaces_kept", {" a ", "b"}, " a ,b\r\n"},
        WriteCase{"byte_order_mark_at_the_start_quoted", {"\xEF\xBB\xBFx", "y"}, "\"\xEF\xBB\xBFx\",y\r\n"},
        WriteCase{"chinese_bytes_untouched",
                  {"\xE6\xA0\x87\xE9\xA2\x98", "\xE5\xBA\x97,\xE9\x93\xBA"},
                  "\xE6\xA0\x87\xE9\xA2\x98,\"\xE5\xBA\x97,\xE9\x93\xBA\"\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CsvWriteFile, ByteOrderMarkOnlyWhenAsked)
{
    const std::vector<CsvRow> rows{{"h1", "h2"}, {"1", "2"}};
    EXPECT_EQ(write_csv(rows, false), "h1,h2\r\n1,2\r\n");
    EXPECT_EQ(write_csv(rows, true), "\xEF\xBB\xBFh1,h2\r\n1,2\r\n");
    // With no rows and the flag set, the output is the mark alone: the mark does not depend on
    // there being any data.
    EXPECT_EQ(write_csv({}, true), "\xEF\xBB\xBF");
}

// ---------------------------------------------------------------------------------
// Reading

struct ReadCase
{
    const char* name;
    std::string text;
    std::vector<CsvRow> rows;
    // False when the reader had to recover from a quote out of place; rows still hold everything
    // it read, so callers get data either way.
    bool well_formed;
};

void PrintTo(const ReadCase& c, std::ostream* os)
{
    *os << c.name;
}

class CsvRead : public ::testing::TestWithParam<ReadCase>
{
};

TEST_P(CsvRead, Rows)
{
    // read_csv never throws or returns nothing: malformed text still yields rows, and the flag
    // reports the trouble.
    const CsvTable table = read_csv(GetParam().text);
    EXPECT_EQ(table.rows, GetParam().rows);
    EXPECT_EQ(table.well_formed, GetParam().well_formed);
}

// The empty text gives no rows, but an empty line inside text gives one row holding one empty
// field. A lone CR outside quotes is data, not a line end. A comma at the very end adds a final
// empty field. Text after a closing quote is appended ("\"ab\"cd" gives "abcd") and clears
// well_formed, and an unterminated quote swallows the rest of the text, line breaks included.
INSTANTIATE_TEST_SUITE_P(
    Texts, CsvRead,
    ::testing::Values(
        ReadCase{"empty_text", "", {}, true},
        ReadCase{"crlf_rows", "a,b\r\nc,d\r\n", {{"a", "b"}, {"c", "d"}}, true},
        ReadCase{"lf_rows", "a,b\nc,d\n", {{"a", "b"}, {"c", "d"}}, true},
        ReadCase{"last_row_without_line_end", "a,b\r\nc,d", {{"a", "b"}, {"c", "d"}}, true},
        ReadCase{"byte_order_mark_skipped", "\xEF\xBB\xBFid,x\r\n1,2\r\n", {{"id", "x"}, {"1", "2"}}, true},
        ReadCase{"mark_in_the_middle_is_data",
                 "a\r\n\xEF\xBB\xBF"
                 "b\r\n",
                 {{"a"},
                  {"\xEF\xBB\xBF"
                   "b"}},
                 true},
        ReadCase{"quoted_comma", "\"a,b\",c\r\n", {{"a,b", "c"}}, true},
        ReadCase{"doubled_quotes", "\"say \"\"hi\"\"\",x\r\n", {{"say \"hi\"", "x"}}, true},
        ReadCase{"quoted_line_breaks",
                 "\"one\r\ntwo\nthree\",x\r\ny\r\n",
                 {{"one\r\ntwo\nthree", "x"}, {"y"}},
                 true},
        ReadCase{"empty_quoted_field", "\"\",a\r\n", {{"", "a"}}, true},
        ReadCase{"empty_fields_at_both_ends", ",a,\r\n,\r\n", {{"", "a", ""}, {"", ""}}, true},
        ReadCase{"trailing_comma_at_the_very_end", "a,", {{"a", ""}}, true},
        ReadCase{"empty_line_is_one_empty_field", "a\r\n\r\nb\r\n", {{"a"}, {""}, {"b"}}, true},
        ReadCase{"quote_inside_unquoted_field_is_data", "5\" pipe,x\r\n", {{"5\" pipe", "x"}}, true},
        ReadCase{"lone_cr_is_data", "a\rb,c\r\n", {{"a\rb", "c"}}, true},
        ReadCase{"text_after_closing_quote_kept", "\"ab\"cd,e\r\n", {{"abcd", "e"}}, false},
        ReadCase{"unterminated_quote_runs_to_the_end", "a,\"bc\r\nd", {{"a", "bc\r\nd"}}, false}),
    [](const auto& info) { return std::string(info.param.name); });

// Every field that the writer has to protect, and a few it must leave alone, come
// back from the reader as they went in, with and without a byte-order mark.
TEST(CsvRoundTrip, AwkwardFieldsComeBackUnchanged)
{
    // The last row of one empty field is written as a bare CRLF, which reads back as one empty
    // field only because of the empty-line rule above; the mark in the middle of a row must come
    // back as data.
    const std::vector<CsvRow> rows{
        {"\xE5\x95\x86\xE5\x93\x81ID", "\xE6\xA0\x87\xE9\xA2\x98", "note"},
        {"880000000001", "\xE5\xA4\x8F\xE5\xAD\xA3,\"\xE7\xBA\xAF\xE6\xA3\x89\"", "a\r\nb"},
        {"", "\"", "\"\""},
        {",", "\n", "\r"},
        {" spaced ",
         "\xEF\xBB\xBF"
         "mark",
         "tab\there"},
        {"\"quoted at both ends\"", "ends with a line break\n", "x,y,\"z\""},
        {""},
    };
    // Run both ways: with the mark, the reader must strip exactly the leading mark and nothing of
    // the first field.
    for (const bool mark : {false, true}) {
        const CsvTable back = read_csv(write_csv(rows, mark));
        EXPECT_TRUE(back.well_formed) << "mark " << mark;
        EXPECT_EQ(back.rows, rows) << "mark " << mark;
    }
}

// ---------------------------------------------------------------------------------
// Cells from outside, made safe for a spreadsheet

struct NeutraliseCase
{
    const char* name;
    std::string cell;
    // What csv_neutralised must produce for cell.
    std::string written;
};

void PrintTo(const NeutraliseCase& c, std::ostream* os)
{
    *os << c.name;
}

class CsvNeutralise : public ::testing::TestWithParam<NeutraliseCase>
{
};

TEST_P(CsvNeutralise, FormulaStartsGetAQuoteThatReadsBackOff)
{
    const auto& c = GetParam();
    EXPECT_EQ(csv_neutralised(c.cell), c.written);
    // The second check requires the two functions to be exact inverses on every case, so
    // csv_unneutralised may remove a leading quote only where csv_neutralised would have added
    // one.
    EXPECT_EQ(csv_unneutralised(csv_neutralised(c.cell)), c.cell);
}

// A cell starting with =, +, -, @, tab or CR gets one quote in front. A run of quotes followed by
// one of those also gets one more ("'=1+1" becomes "''=1+1"), so undoing strips a single quote and
// gives the cell back. A quote before plain text, a lone quote, a formula character later in the
// cell and the empty cell stay as they are.
INSTANTIATE_TEST_SUITE_P(
    Cells, CsvNeutralise,
    ::testing::Values(NeutraliseCase{"equals_link", "=HYPERLINK(\"http://x\",\"a\")",
                                     "'=HYPERLINK(\"http://x\",\"a\")"},
                      NeutraliseCase{"plus", "+1+1", "'+1+1"}, NeutraliseCase{"minus", "-2+3", "'-2+3"},
                      NeutraliseCase{"at", "@SUM(A1)", "'@SUM(A1)"}, NeutraliseCase{"tab", "\t=1", "'\t=1"},
                      NeutraliseCase{"carriage_return", "\r=1", "'\r=1"},
                      NeutraliseCase{"quote_before_a_formula_gets_another", "'=1+1", "''=1+1"},
                      NeutraliseCase{"quotes_before_a_formula", "''-1", "'''-1"},
                      NeutraliseCase{"quote_before_text_untouched", "'abc", "'abc"},
                      NeutraliseCase{"lone_quote_untouched", "'", "'"},
                      NeutraliseCase{"formula_character_inside_untouched", "a=1", "a=1"},
                      NeutraliseCase{"price_range_untouched", "79.00-99.00", "79.00-99.00"},
                      NeutraliseCase{"empty", "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace qv
