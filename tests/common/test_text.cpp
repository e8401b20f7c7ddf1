#include "common/gbk.h"
#include "common/text.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

// GBK spellings used below (the test file itself is UTF-8).
const GbkText kQuote = utf8_to_gbk("#引号");
const GbkText kHan = utf8_to_gbk("汉"); // BA BA

struct CutCase
{
    const char* name;
    std::string text;
    std::string start;
    std::string end;
    std::string expected;
};

void PrintTo(const CutCase& c, std::ostream* os)
{
    *os << c.name;
}

class CutBetween : public ::testing::TestWithParam<CutCase>
{
};

TEST_P(CutBetween, GivesTheTextBetweenTheMarkers)
{
    const auto& c = GetParam();
    EXPECT_EQ(cut_between(c.text, c.start, c.end), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CutBetween,
    ::testing::Values(CutCase{"title", "<html><title>Hi</title></html>", "<title>", "</title>", "Hi"},
                      CutCase{"start_marker_absent", "<html>Hi</title>", "<title>", "</title>", ""},
                      CutCase{"end_marker_absent", "<title>Hi", "<title>", "</title>", ""},
                      CutCase{"first_start_then_first_end_after_it", "<b>one</b><b>two</b>", "<b>", "</b>",
                              "one"},
                      CutCase{"end_only_before_start", "a&b&id=7", "id=", "&", ""},
                      CutCase{"markers_adjacent", "xAByB", "A", "B", ""},
                      CutCase{"empty_start_marker_cuts_from_the_beginning", "abc;def", "", ";", "abc"},
                      CutCase{"empty_end_marker_gives_nothing", "abc", "a", "", ""},
                      CutCase{"quote_placeholder", "<a title=\"Shop\">", "title=" + kQuote, kQuote, "Shop"},
                      // "\xBA\x3C" is one character whose second byte looks like '<': the marker
                      // must not match inside it.
                      CutCase{"no_match_on_a_trail_byte", "\xBA<b>x</b>", "<b>", "</b>", ""},
                      CutCase{"match_after_a_two_byte_character", kHan + "<b>x</b>", "<b>", "</b>", "x"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CutBetweenOptions, StartPositionAndIgnoreCase)
{
    EXPECT_EQ(cut_between("[a][b]", "[", "]", 4), "b");
    EXPECT_EQ(cut_between("<TITLE>x</Title>", "<title>", "</title>", 1, true), "x");
    EXPECT_EQ(cut_between("<TITLE>x</Title>", "<title>", "</title>"), "");
}

TEST(FindText, MatchesOnlyAtCharacterBoundaries)
{
    // BA BA is one character; "\xBA\xBA\xBA\xBA" holds two, so BA BA matches at 1 and 3 only.
    const std::string text = "\xBA\xBA\xBA\xBA";
    EXPECT_EQ(find_text(text, "\xBA\xBA"), 1);
    EXPECT_EQ(find_text(text, "\xBA\xBA", 2), 3);
    EXPECT_EQ(find_text("\x81\x41"
                        "A",
                        "A"),
              3); // 81 41 is one character ending in 'A'
    EXPECT_EQ(find_text("abc", "d"), -1);
    EXPECT_EQ(find_last_text("a.b.c", "."), 4);
}

TEST(DropBytes, CountsPlainBytes)
{
    EXPECT_EQ(drop_last("1234567", 7), "");
    EXPECT_EQ(drop_first("x", 1), "");
    EXPECT_EQ(drop_last("abc", 0), "abc");
    EXPECT_EQ(drop_last("abc", 9), "");
    EXPECT_EQ(drop_first("abc", 1), "bc");
    // Dropping one byte of a text that ends in a two-byte character splits it.
    EXPECT_EQ(drop_last("a" + kHan, 1), std::string("a\xBA"));
}

TEST(ReplaceAndTrim, WorkOnCharacters)
{
    EXPECT_EQ(replace_all("a&amp;b&amp;c", "amp;", ""), "a&b&c");
    EXPECT_EQ(replace_all("\x81\x41"
                          "A",
                          "A", "B"),
              "\x81\x41"
              "B");
    const GbkText full_space = "\xA1\xA1";
    EXPECT_EQ(trim_spaces(full_space + " x y " + full_space), "x y");
    EXPECT_EQ(remove_spaces("a b" + full_space + "c"), "abc");
    EXPECT_EQ(split_text("a; b; ; c", "; "), (std::vector<GbkText>{"a", "b", "", "c"}));
    EXPECT_TRUE(split_text("", ";").empty());
}

struct NumberCase
{
    const char* name;
    std::string text;
    double value;
};

void PrintTo(const NumberCase& c, std::ostream* os)
{
    *os << c.name;
}

class ReadNumber : public ::testing::TestWithParam<NumberCase>
{
};

TEST_P(ReadNumber, ReadsTheLongestNumericPrefix)
{
    EXPECT_DOUBLE_EQ(read_number(GetParam().text), GetParam().value);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReadNumber,
    ::testing::Values(NumberCase{"plain", "99.00", 99.0}, NumberCase{"range", "79.00-99.00", 79.0},
                      NumberCase{"empty", "", 0.0}, NumberCase{"letters", "abc", 0.0},
                      NumberCase{"leading_space", "  12.5x", 12.5}, NumberCase{"sign", "-3", -3.0},
                      NumberCase{"exponent", "1e3", 1000.0}, NumberCase{"bare_e", "7e", 7.0},
                      NumberCase{"leading_point", ".5", 0.5}, NumberCase{"plus", "+4", 4.0},
                      NumberCase{"full_width_digits", utf8_to_gbk("１２．５"), 12.5}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FormatNumber, PrintsThirteenSignificantDigits)
{
    EXPECT_EQ(format_number(27.0), "27");
    EXPECT_EQ(format_number(90.0 - 63.0), "27");
    EXPECT_EQ(format_number(99.9 - 49.0), "50.9");
    EXPECT_EQ(format_number(19.9 - 13.0), "6.9");
    EXPECT_EQ(format_number(0.00001), "1e-05");
    EXPECT_EQ(format_number(1e13), "1e+13");
    EXPECT_EQ(format_integer(-5), "-5");
}

TEST(Gbk, RoundTripsAndReplacesWhatItCannotHold)
{
    const std::string utf8 = "优惠券 coupon";
    const GbkText gbk = utf8_to_gbk(utf8);
    EXPECT_EQ(gbk.size(), 13u); // three characters of two bytes, seven ASCII
    EXPECT_EQ(gbk_to_utf8(gbk), utf8);
    EXPECT_EQ(utf8_to_gbk("a\xF0\x9F\x98\x80"
                          "b"),
              "a?b");                                 // an emoji
    EXPECT_EQ(gbk_to_utf8("a\xFF"), "a\xEF\xBF\xBD"); // a stray byte
    EXPECT_EQ(text_from_bytes(Bytes{'a', 0, 'b'}), "a");
}

} // namespace
} // namespace qv
