// GBK to UTF-8 and back, on the bytes where the system's converters are most likely to
// disagree: the Linux (iconv) and Windows (code page 936) forms must give the same answers.

#include "common/gbk.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace qv {
namespace {

// One row of a conversion table. The input bytes go in from, the exact expected output goes in to,
// and name labels the row when a check fails.
struct Conversion
{
    // Used both as the printed label and as the gtest parameter suffix. It must be unique within a
    // suite and hold only letters, digits and underscores.
    const char* name;
    // Input bytes. These are GBK for GbkToUtf8 rows and UTF-8 for Utf8ToGbk rows.
    std::string from;
    // The whole expected output. It is compared byte for byte, so one extra or missing replacement
    // fails the row.
    std::string to;
};

// Lets gtest print a failing row by its name rather than as raw bytes, which would be unreadable
// for most rows.
void PrintTo(const Conversion& c, std::ostream* os)
{
    *os << c.name;
}

std::string row_name(const testing::TestParamInfo<Conversion>& info)
{
    // Yields instance names such as Bytes/GbkToUtf8.GivesTheCharacterOrOneReplacement/StrayByteFF.
    return info.param.name;
}

class GbkToUtf8 : public testing::TestWithParam<Conversion>
{
};

TEST_P(GbkToUtf8, GivesTheCharacterOrOneReplacement)
{
    EXPECT_EQ(gbk_to_utf8(GetParam().from), GetParam().to);
}

// The literals are split so that a following 'b' or 'c', which are hex digits, is not swallowed
// into the preceding \x escape.
INSTANTIATE_TEST_SUITE_P(Bytes, GbkToUtf8,
                         testing::Values(Conversion{"AsciiAroundHan",
                                                    "a\xBA\xBA"
                                                    "b",
                                                    "a汉b"},
                                         Conversion{"FullWidthSpace", "\xA1\xA1", "\u3000"},
                                         Conversion{"EuroSignAtByte80", "\x80", "€"},
                                         Conversion{"LatinLetterWithAccent", "\xA8\xA6", "é"},
                                         Conversion{"MiddleDot", "\xA1\xA4", "·"},
                                         Conversion{"ExtensionAreaCharacter", "\x81\x40", "丂"},
                                         Conversion{"StrayByteFF",
                                                    "a\xFF"
                                                    "b",
                                                    "a\uFFFDb"},
                                         Conversion{"LeadByteAtTheEnd", "a\x81", "a\uFFFD"},
                                         Conversion{"SecondByteOutOfRange",
                                                    "\xD5\x7F"
                                                    "c",
                                                    "\uFFFDc"},
                                         Conversion{"EmptyText", "", ""}),
                         row_name);

class Utf8ToGbk : public testing::TestWithParam<Conversion>
{
};

TEST_P(Utf8ToGbk, GivesTheBytesOrAQuestionMark)
{
    // Each character outside GBK and each malformed UTF-8 sequence becomes a single '?'. For
    // example, the truncated "\xE6\x88" at the end gives "a?", the overlong C0 AF gives one '?',
    // and the three-byte surrogate gives one '?'.
    EXPECT_EQ(utf8_to_gbk(GetParam().from), GetParam().to);
}

INSTANTIATE_TEST_SUITE_P(Characters, Utf8ToGbk,
                         testing::Values(Conversion{"EuroSign", "€", "\x80"},
                                         Conversion{"FullWidthTilde", "～", "\xA1\xAB"},
                                         Conversion{"FullWidthYen", "￥", "\xA3\xA4"},
                                         Conversion{"EmDash", "—", "\xA1\xAA"},
                                         Conversion{"HeartOutsideGbk", "a♥b", "a?b"},
                                         Conversion{"KatakanaMiddleDotOutsideGbk", "・", "?"},
                                         Conversion{"EmojiOutsideTheBasicPlane", "😀x", "?x"},
                                         Conversion{"TruncatedAtTheEnd", "a\xE6\x88", "a?"},
                                         Conversion{"OverlongSlash",
                                                    "\xC0\xAF"
                                                    "x",
                                                    "?x"},
                                         Conversion{"EncodedSurrogate",
                                                    "\xED\xA0\x80"
                                                    "z",
                                                    "?z"}),
                         row_name);

} // namespace
} // namespace qv
