#include "common/gbk.h"
#include "common/text.h"

#include <gtest/gtest.h>

#include <limits>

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
                      // "\xBA\x62" is one character whose second byte looks like 'b': the marker
                      // must not match inside it.
                      CutCase{"no_match_on_a_trail_byte",
                              "\xBA"
                              "b>x</b>y",
                              "b>", "</b>", ""},
                      // No GBK character ends in a byte below 0x40: after a lone high byte the
                      // '<' begins a character of its own.
                      CutCase{"a_byte_below_0x40_is_never_a_trail_byte", "\xBA<b>x</b>", "<b>", "</b>", "x"},
                      CutCase{"slash_after_a_high_byte", "http://t\xE8/x", "http://", "/", "t\xE8"},
                      CutCase{"match_after_a_two_byte_character", kHan + "<b>x</b>", "<b>", "</b>", "x"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CutBetweenOptions, StartPositionAndIgnoreCase)
{
    EXPECT_EQ(cut_between("[a][b]", "[", "]", 4), "b");
    EXPECT_EQ(cut_between("<TITLE>x</Title>", "<title>", "</title>", 1, true), "x");
    EXPECT_EQ(cut_between("<TITLE>x</Title>", "<title>", "</title>"), "");
}

struct IgnoreCaseCase
{
    const char* name;
    std::string text;
    std::string what;
    long expected;
};

void PrintTo(const IgnoreCaseCase& c, std::ostream* os)
{
    *os << c.name;
}

class IgnoreCase : public ::testing::TestWithParam<IgnoreCaseCase>
{
};

TEST_P(IgnoreCase, FoldsOnlyAsciiLettersThatAreCharacters)
{
    const auto& c = GetParam();
    EXPECT_EQ(find_text(c.text, c.what, 1, true), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, IgnoreCase,
    ::testing::Values(IgnoreCaseCase{"ascii_letters_fold", "xx<TITLE>", "<title>", 3},
                      // 81 41 is 丄, 81 61 is 乤: different characters, although 41 and 61 are 'A' and 'a'.
                      IgnoreCaseCase{"second_byte_is_no_letter", "\x81\x41X|", "\x81\x61", -1},
                      IgnoreCaseCase{"second_byte_matches_exactly", "\x81\x41X|", "\x81\x41x", 1},
                      IgnoreCaseCase{"marker_ending_in_a_first_byte", "a\x81\x41", "A\x81", 1},
                      IgnoreCaseCase{"letter_after_a_lone_high_byte_folds", "\xE8:Q", ":q", 2}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CutBetweenOptions, IgnoreCaseLeavesSecondBytesAlone)
{
    // 丄X| (81 41 58 7C) holds no 乤 (81 61).
    EXPECT_EQ(cut_between("\x81\x41X|", "\x81\x61", "|", 1, true), "");
    EXPECT_EQ(cut_between("\x81\x41X|", "\x81\x41", "|", 1, true), "X");
}

// A page with a long run of two-byte characters in which a two-byte marker matches
// everywhere off the character grid (A1 B0 inside B0 A1 B0 A1 ...), then the real
// field. Looking back from each raw match for the grid made such pages take minutes.
std::string crafted_page(std::size_t run_bytes)
{
    std::string page = "<p>";
    for (std::size_t i = 0; i < run_bytes / 2; ++i) {
        page += "\xB0\xA1";
    }
    page += "<i>\xA1\xB0x\xA1\xB0</i>";
    return page;
}

TEST(CraftedPage, OffGridMatchesInALongRunAreSkippedInOnePass)
{
    const std::string page = crafted_page(1 << 20);
    const std::string marker = "\xA1\xB0";
    EXPECT_EQ(cut_between(page, marker, marker), "x");
    const long tail = static_cast<long>(page.size()) - 12; // 0-based start of "<i>"
    EXPECT_EQ(find_text(page, marker), tail + 4);
    EXPECT_EQ(find_last_text(page, marker), tail + 7);
    EXPECT_EQ(replace_all(page, marker, "-"), page.substr(0, std::size_t(tail)) + "<i>-x-</i>");
    EXPECT_EQ(split_text(page, marker).size(), 3u);
    EXPECT_TRUE(is_char_boundary(page, std::size_t(tail) + 3));
    EXPECT_FALSE(is_char_boundary(page, std::size_t(tail) - 1));

    // Full-width spaces (A1 A1) off the grid: B0 A1, A1 B0 holds none.
    std::string spaces;
    for (int i = 0; i < (1 << 18); ++i) {
        spaces += "\xB0\xA1\xA1\xB0";
    }
    EXPECT_EQ(remove_spaces(spaces + " "), spaces);
    EXPECT_EQ(trim_spaces(spaces), spaces);
    // And on the grid, at the end of a long run: every one of them goes.
    EXPECT_EQ(trim_spaces("x" + std::string(1 << 20, '\xA1')), "x");
}

TEST(MarkerSearch, AnswersAsFindTextDoesFromAnyStart)
{
    const std::string text = "\xBA\xBA\xBA\xBA"
                             "a\xBA\xBA"
                             "a\xBA";
    for (const std::string what : {"\xBA\xBA", "a", "\xBA",
                                   "\xBA"
                                   "a"}) {
        MarkerSearch search(text, what);
        // Forward, then backwards again: the same answers as the one-off search.
        for (long start = -1; start <= static_cast<long>(text.size()) + 2; ++start) {
            EXPECT_EQ(search.find(start), find_text(text, what, start)) << what << " from " << start;
        }
        EXPECT_EQ(search.find(1), find_text(text, what, 1));
    }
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

struct DropCase
{
    const char* name;
    long n;
    std::string last;  // drop_last("abc", n)
    std::string first; // drop_first("abc", n)
};

void PrintTo(const DropCase& c, std::ostream* os)
{
    *os << c.name;
}

class DropCounts : public ::testing::TestWithParam<DropCase>
{
};

TEST_P(DropCounts, DropNothingForNoCountAndEverythingForTooMany)
{
    EXPECT_EQ(drop_last("abc", GetParam().n), GetParam().last);
    EXPECT_EQ(drop_first("abc", GetParam().n), GetParam().first);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DropCounts,
    ::testing::Values(DropCase{"smallest_count", std::numeric_limits<long>::min(), "abc", "abc"},
                      DropCase{"minus_one", -1, "abc", "abc"}, DropCase{"zero", 0, "abc", "abc"},
                      DropCase{"one", 1, "ab", "bc"}, DropCase{"length", 3, "", ""},
                      DropCase{"largest_count", std::numeric_limits<long>::max(), "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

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
    // A1 before a space stands alone: taking the space out makes no full-width one.
    EXPECT_EQ(remove_spaces("\xA1 \xA1x"), "\xA1\xA1x");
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
