#pragma once
// Text routines over GBK byte strings.
//
// Every text inside the program is a GBK (code page 936) byte string. Lengths and
// positions count bytes, positions are 1-based and a search that finds nothing
// answers -1. A byte of 0x80 or more begins a two-byte character when the byte after
// it can be GBK's second byte (40..7E or 80..FE); otherwise it stands alone. Searches
// and replacements only match at character boundaries, while taking parts of a text
// counts plain bytes and may split a character. Every search here takes time in
// proportion to the text, whatever runs of two-byte characters it holds.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

using GbkText = std::string; // GBK bytes, no terminating zero

// A text for one named box of a window: the hidden boxes that show the marker tables
// are filled this way by the module that owns each table.
struct NamedText
{
    std::u16string_view name;
    GbkText text;
};
using Bytes = std::vector<std::uint8_t>; // file contents, page bodies, pictures

// Text made from bytes ends at the first zero byte.
GbkText text_from_bytes(const Bytes& bytes);
GbkText text_from_bytes(std::string_view bytes);
Bytes bytes_from_text(std::string_view text);

// True when `pos` (0-based) starts a character of `text`.
bool is_char_boundary(std::string_view text, std::size_t pos);

// 1-based position of the first occurrence of `what` at a character boundary at or
// after `start` (below 1 counts as 1), or -1. ASCII letters compare without case
// when `ignore_case` is set. An empty `what` matches at `start` of a non-empty text.
long find_text(std::string_view text, std::string_view what, long start = 1, bool ignore_case = false);

// One marker looked for again and again in one text, each search going on from where
// the one before stopped: the character grid is walked once for the whole text, where a
// loop of find_text calls walks back over the run of two-byte characters before each
// start. find(start) answers as find_text(text, what, start, ignore_case) does; starts
// that go backwards are allowed but walk again. The text and marker must outlive it.
class MarkerSearch final
{
public:
    MarkerSearch(std::string_view text, std::string_view what, bool ignore_case = false);
    long find(long start);

private:
    std::string_view text_;
    std::string_view what_;
    bool ignore_case_;
    bool walked_ = false;
    std::size_t boundary_ = 0; // a character boundary at or before the last start
};

// Like find_text, but the last occurrence.
long find_last_text(std::string_view text, std::string_view what);

bool contains(std::string_view text, std::string_view what);

// The text between the first start marker (at or after `start`) and the first end
// marker after it, markers excluded; empty when either is missing. "#引号" in a
// marker stands for a double quote.
GbkText cut_between(std::string_view text, GbkText start_marker, GbkText end_marker, long start = 1,
                    bool ignore_case = false);

// A count of 0 or less drops nothing.
GbkText drop_last(std::string_view text, long n);
GbkText drop_first(std::string_view text, long n);

// 1-based `start`, like a middle-part operation of the text.
GbkText middle(std::string_view text, long start, long count);
GbkText left_part(std::string_view text, long count);
GbkText right_part(std::string_view text, long count);

// Every occurrence of `from` (at character boundaries) replaced by `to`.
GbkText replace_all(std::string_view text, std::string_view from, std::string_view to,
                    bool ignore_case = false);

// Removes half-width spaces and GBK full-width spaces (A1 A1) at both ends.
GbkText trim_spaces(std::string_view text);
// Removes every half-width and full-width space.
GbkText remove_spaces(std::string_view text);

GbkText ascii_lower(std::string_view text);
GbkText ascii_upper(std::string_view text);

// The text split at `separator`; an empty text gives no items.
std::vector<GbkText> split_text(std::string_view text, std::string_view separator);

// A number read from the start of a text: full-width forms count as their ASCII
// characters, leading white space is skipped, the longest decimal prefix gives the
// value and a text without one gives 0 ("79.00-99.00" reads as 79).
double read_number(std::string_view text);

// "%.13g": at most 13 significant digits, no trailing zeros.
GbkText format_number(double value);

// A whole number as plain decimal digits.
GbkText format_integer(long long value);

} // namespace qv
