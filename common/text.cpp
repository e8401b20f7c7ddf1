/*
 * Implements the GBK text routines by working out the character grid as it goes, from two byte
 * rules: a high byte leads a two-byte character only when a valid second byte follows it. Every
 * search runs through MarkerSearch, which asks raw_find for byte-level candidates and keeps only
 * those that land on the grid, walking the grid forward from one boundary it remembers. Case-blind
 * matches are checked again with equal_at, because the candidate scan also folds second bytes. The
 * helpers that take parts of a text count plain bytes and clamp their arguments, and numbers go
 * through charconv so the locale never changes them.
 */
#include "common/text.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace qv {

namespace {

// "#引号" in GBK.
constexpr std::string_view kQuotePlaceholder = "#\xD2\xFD\xBA\xC5";

bool is_lead(unsigned char c)
{
    return c >= 0x80;
}

// GBK's second bytes are 40..7E and 80..FE: a high byte followed by anything else
// ('/', ':', a quote, a line break) stands alone, and the next byte begins a character.
bool can_trail(unsigned char c)
{
    return c >= 0x40 && c != 0x7F && c != 0xFF;
}

// A high byte at the very end, or one followed by a byte below 0x40, by 0x7F or by 0xFF, counts as
// one byte; e.g. B0 A1 gives 2 and B0 2F gives 1.
std::size_t char_length(std::string_view text, std::size_t pos)
{
    return is_lead(static_cast<unsigned char>(text[pos])) && pos + 1 < text.size() &&
                   can_trail(static_cast<unsigned char>(text[pos + 1]))
               ? 2
               : 1;
}

// A character boundary at or before `pos`: after a byte below 0x80 (a character of its
// own or the second byte of one) a character always begins, so only the run of high
// bytes right before `pos` needs walking.
std::size_t grid_start(std::string_view text, std::size_t pos)
{
    while (pos > 0 && is_lead(static_cast<unsigned char>(text[pos - 1]))) {
        --pos;
    }
    return pos;
}

char lower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Compares `what` with the text at `pos`, which begins a character. Without case only
// ASCII letters that are characters of their own match their other case: the second
// byte of a two-byte character (41..5A, 61..7A) is no letter.
bool equal_at(std::string_view text, std::size_t pos, std::string_view what, bool ignore_case)
{
    if (!ignore_case) {
        return text.compare(pos, what.size(), what) == 0;
    }
    std::size_t i = 0;
    while (i < what.size()) {
        // A two-byte character must match byte for byte; when `what` ends on its first byte, only
        // that byte is compared.
        if (char_length(text, pos + i) == 2) {
            if (text[pos + i] != what[i] || (i + 1 < what.size() && text[pos + i + 1] != what[i + 1])) {
                return false;
            }
            i += 2;
        } else {
            if (lower(text[pos + i]) != lower(what[i])) {
                return false;
            }
            ++i;
        }
    }
    return true;
}

// Candidate positions (0-based) of `what` in `text` from `from`, whatever the boundary.
std::size_t raw_find(std::string_view text, std::string_view what, std::size_t from, bool ignore_case)
{
    // Rejects a start past the end, or a marker longer than what is left, before either branch
    // runs.
    if (from > text.size() || what.size() > text.size() - from) {
        return std::string_view::npos;
    }
    if (!ignore_case) {
        return text.find(what, from);
    }
    // Folding every byte, second bytes included, can report a candidate where a trail byte such as
    // 0x41 matches 'a'; MarkerSearch::find rejects those with equal_at. `what` is never empty
    // here, because find returns earlier for an empty marker.
    const char first = lower(what[0]);
    for (std::size_t i = from; i + what.size() <= text.size(); ++i) {
        if (lower(text[i]) != first) {
            continue;
        }
        std::size_t k = 1;
        while (k < what.size() && lower(text[i + k]) == lower(what[k])) {
            ++k;
        }
        if (k == what.size()) {
            return i;
        }
    }
    return std::string_view::npos;
}

GbkText replace_placeholder(GbkText marker)
{
    // The early return skips replace_all's search and copy for the usual marker, which holds no
    // placeholder.
    if (marker.find(kQuotePlaceholder) == GbkText::npos) {
        return marker;
    }
    return replace_all(marker, kQuotePlaceholder, "\"");
}

// Maps full-width ASCII forms (U+FF01..U+FF5E, GBK A3A1..A3FE) and the full-width
// space (A1A1) to ASCII.
std::string half_width(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (char_length(text, i) == 2) {
            const auto t = static_cast<unsigned char>(text[i + 1]);
            if (c == 0xA3 && t >= 0xA1 && t <= 0xFE) {
                // Second bytes A1..FE map onto ASCII 21..7E; e.g. A3 B1 gives 0xB1 - 0xA1 + 0x21 =
                // 0x31, the digit '1'.
                out.push_back(static_cast<char>(t - 0xA1 + 0x21));
            } else if (c == 0xA1 && t == 0xA1) {
                out.push_back(' ');
            } else {
                out.push_back(text[i]);
                out.push_back(text[i + 1]);
            }
            ++i;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

} // namespace

GbkText text_from_bytes(std::string_view bytes)
{
    // Anything after the first zero byte is dropped, so "ab\0cd" gives "ab".
    const auto zero = bytes.find('\0');
    return GbkText(zero == std::string_view::npos ? bytes : bytes.substr(0, zero));
}

GbkText text_from_bytes(const Bytes& bytes)
{
    return text_from_bytes(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

Bytes bytes_from_text(std::string_view text)
{
    return Bytes(text.begin(), text.end());
}

bool is_char_boundary(std::string_view text, std::size_t pos)
{
    // Position 0 and the end position are always boundaries, and anything past the end is not.
    if (pos == 0 || pos >= text.size()) {
        return pos <= text.size();
    }
    // Walks forward by whole characters from a known boundary; if the walk steps over pos, then
    // pos lies inside a character. E.g. for 41 B0 A1 and pos 2, the walk goes 1 then 3 and the
    // answer is false.
    std::size_t at = grid_start(text, pos);
    while (at < pos) {
        at += char_length(text, at);
    }
    return at == pos;
}

MarkerSearch::MarkerSearch(std::string_view text, std::string_view what, bool ignore_case)
    : text_(text), what_(what), ignore_case_(ignore_case)
{
}

long MarkerSearch::find(long start)
{
    // Turns the 1-based start into a 0-based offset. An offset equal to the size still goes on to
    // the search below, which finds nothing there and answers -1.
    const std::size_t from = start < 1 ? 0 : static_cast<std::size_t>(start - 1);
    if (from > text_.size()) {
        return -1;
    }
    // An empty marker matches at the start itself, provided that start lies inside the text, so an
    // empty text never matches.
    if (what_.empty()) {
        return from < text_.size() ? static_cast<long>(from) + 1 : -1;
    }
    // boundary_ is reused only while starts move forward; a first call, or a start before it,
    // rebuilds it with grid_start. It only ever advances by whole characters from a boundary, so
    // it stays on the grid, and a run of forward calls walks each byte once.
    if (!walked_ || from < boundary_) {
        boundary_ = grid_start(text_, from);
        walked_ = true;
    }
    std::size_t pos = raw_find(text_, what_, from, ignore_case_);
    while (pos != std::string_view::npos) {
        // Candidates come in rising order, so the walk only moves forward; if it steps over pos,
        // the candidate begins inside a two-byte character and is skipped.
        while (boundary_ < pos) {
            boundary_ += char_length(text_, boundary_);
        }
        // In the case-blind mode each candidate is confirmed with equal_at, which compares
        // two-byte characters exactly.
        if (boundary_ == pos && (!ignore_case_ || equal_at(text_, pos, what_, true))) {
            return static_cast<long>(pos) + 1;
        }
        // Looks again one byte further on; boundary_ stays where the walk stopped.
        pos = raw_find(text_, what_, pos + 1, ignore_case_);
    }
    return -1;
}

long find_text(std::string_view text, std::string_view what, long start, bool ignore_case)
{
    return MarkerSearch(text, what, ignore_case).find(start);
}

long find_last_text(std::string_view text, std::string_view what)
{
    MarkerSearch search(text, what);
    long found = -1;
    // Each search restarts one byte after the last hit, so overlapping occurrences count: looking
    // for "aa" in "aaa" hits at 1 and then 2, and the answer is 2.
    long pos = search.find(1);
    while (pos > 0) {
        found = pos;
        pos = search.find(pos + 1);
    }
    return found;
}

bool contains(std::string_view text, std::string_view what)
{
    // Following find_text's rule for empty markers, an empty `what` is contained in any non-empty
    // text.
    return find_text(text, what) > 0;
}

GbkText cut_between(std::string_view text, GbkText start_marker, GbkText end_marker, long start,
                    bool ignore_case)
{
    start_marker = replace_placeholder(std::move(start_marker));
    end_marker = replace_placeholder(std::move(end_marker));
    // An empty end marker gives an empty result at once; an empty start marker is allowed and
    // matches at `start`.
    if (end_marker.empty()) {
        return {};
    }
    const long s = find_text(text, start_marker, start, ignore_case);
    if (s < 0) {
        return {};
    }
    // c is the 1-based position just after the start marker; e.g. "a<b>c" with "<" and ">" gives s
    // = 2, c = 3, e = 4, and the cut is "b".
    const long c = s + static_cast<long>(start_marker.size());
    const long e = find_text(text, end_marker, c, ignore_case);
    if (e < 0) {
        return {};
    }
    return GbkText(text.substr(static_cast<std::size_t>(c - 1), static_cast<std::size_t>(e - c)));
}

// Compared before subtracting: the length minus a count near the type's minimum overflows.
GbkText drop_last(std::string_view text, long n)
{
    if (n <= 0) {
        return GbkText(text);
    }
    // A count as large as the length, or larger, leaves nothing.
    if (static_cast<unsigned long>(n) >= text.size()) {
        return {};
    }
    return GbkText(text.substr(0, text.size() - static_cast<std::size_t>(n)));
}

GbkText drop_first(std::string_view text, long n)
{
    if (n <= 0) {
        return GbkText(text);
    }
    if (static_cast<unsigned long>(n) >= text.size()) {
        return {};
    }
    return GbkText(text.substr(static_cast<std::size_t>(n)));
}

GbkText middle(std::string_view text, long start, long count)
{
    if (start < 1) {
        start = 1;
    }
    // A start past the last byte, or a count of 0 or less, gives nothing; substr clamps a count
    // that runs past the end, so middle("abcdef", 5, 10) gives "ef".
    if (count <= 0 || static_cast<std::size_t>(start) > text.size()) {
        return {};
    }
    return GbkText(text.substr(static_cast<std::size_t>(start - 1), static_cast<std::size_t>(count)));
}

GbkText left_part(std::string_view text, long count)
{
    // substr clamps a count longer than the text, so the whole text comes back.
    return count <= 0 ? GbkText() : GbkText(text.substr(0, static_cast<std::size_t>(count)));
}

GbkText right_part(std::string_view text, long count)
{
    if (count <= 0) {
        return {};
    }
    const auto n = std::min(text.size(), static_cast<std::size_t>(count));
    return GbkText(text.substr(text.size() - n));
}

GbkText replace_all(std::string_view text, std::string_view from, std::string_view to, bool ignore_case)
{
    // An empty pattern would match everywhere, so the text comes back unchanged.
    if (from.empty()) {
        return GbkText(text);
    }
    GbkText out;
    out.reserve(text.size());
    std::size_t done = 0;
    MarkerSearch search(text, from, ignore_case);
    long pos = search.find(1);
    while (pos > 0) {
        const auto p = static_cast<std::size_t>(pos - 1);
        out.append(text.substr(done, p - done));
        out.append(to);
        // The next search starts after the replaced occurrence, so matches never overlap and text
        // inserted from `to` is never searched: replacing "aa" with "b" in "aaa" gives "ba".
        done = p + from.size();
        pos = search.find(static_cast<long>(done) + 1);
    }
    out.append(text.substr(done));
    return out;
}

GbkText trim_spaces(std::string_view text)
{
    const auto full_width_space = [&](std::size_t at) {
        return at + 1 < text.size() && static_cast<unsigned char>(text[at]) == 0xA1 &&
               static_cast<unsigned char>(text[at + 1]) == 0xA1;
    };
    // b starts at 0 and moves one or two bytes per space, so every A1 A1 it skips is a whole
    // character.
    std::size_t b = 0;
    for (;;) {
        if (b < text.size() && text[b] == ' ') {
            ++b;
        } else if (full_width_space(b)) {
            b += 2;
        } else {
            break;
        }
    }
    // The end is found walking forward, so that A1 A1 counts only as a whole character.
    std::size_t e = b;
    // e ends just after the last character that is not a space, or stays at b. E.g. B0 A1 A1 reads
    // as B0A1 followed by a lone A1, so nothing is trimmed.
    for (std::size_t at = b; at < text.size();) {
        const std::size_t length = char_length(text, at);
        const bool space = text[at] == ' ' || (length == 2 && full_width_space(at));
        at += length;
        if (!space) {
            e = at;
        }
    }
    return GbkText(text.substr(b, e - b));
}

// One pass over the characters: removing a space first and then looking again for
// full-width ones would join two lone high bytes around it into one.
GbkText remove_spaces(std::string_view text)
{
    GbkText out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = char_length(text, at);
        const bool space = length == 1 ? text[at] == ' '
                                       : static_cast<unsigned char>(text[at]) == 0xA1 &&
                                             static_cast<unsigned char>(text[at + 1]) == 0xA1;
        if (!space) {
            out.append(text.substr(at, length));
        }
        at += length;
    }
    return out;
}

GbkText ascii_lower(std::string_view text)
{
    GbkText out(text);
    for (std::size_t i = 0; i < out.size(); ++i) {
        // Second bytes are skipped, because a trail byte in 41..5A belongs to a character and is
        // not a capital letter.
        if (char_length(out, i) == 2) {
            ++i;
        } else {
            out[i] = lower(out[i]);
        }
    }
    return out;
}

GbkText ascii_upper(std::string_view text)
{
    GbkText out(text);
    for (std::size_t i = 0; i < out.size(); ++i) {
        if (char_length(out, i) == 2) {
            ++i;
        } else if (out[i] >= 'a' && out[i] <= 'z') {
            out[i] = static_cast<char>(out[i] - 'a' + 'A');
        }
    }
    return out;
}

std::vector<GbkText> split_text(std::string_view text, std::string_view separator)
{
    std::vector<GbkText> items;
    if (text.empty()) {
        return items;
    }
    // With no separator to look for, the whole text is the only item.
    if (separator.empty()) {
        items.emplace_back(text);
        return items;
    }
    std::size_t done = 0;
    MarkerSearch search(text, separator);
    long pos = search.find(1);
    while (pos > 0) {
        const auto p = static_cast<std::size_t>(pos - 1);
        items.emplace_back(text.substr(done, p - done));
        done = p + separator.size();
        pos = search.find(static_cast<long>(done) + 1);
    }
    // What follows the last separator is always added, so a separator at the end gives a trailing
    // empty item: "a,b," splits into "a", "b" and "".
    items.emplace_back(text.substr(done));
    return items;
}

double read_number(std::string_view text)
{
    // Converting full-width forms first lets full-width digits, signs, the point and 'e' parse,
    // and turns a full-width space into an ASCII one that the loop below skips.
    const std::string s = half_width(text);
    std::size_t i = 0;
    while (i < s.size() &&
           (s[i] == ' ' || s[i] == '\t' || s[i] == '\r' || s[i] == '\n' || s[i] == '\v' || s[i] == '\f')) {
        ++i;
    }
    // The longest prefix of the form [sign] digits [. digits] [e [sign] digits].
    std::size_t j = i;
    if (j < s.size() && (s[j] == '+' || s[j] == '-')) {
        ++j;
    }
    std::size_t digits = 0;
    while (j < s.size() && std::isdigit(static_cast<unsigned char>(s[j]))) {
        ++j;
        ++digits;
    }
    if (j < s.size() && s[j] == '.') {
        std::size_t k = j + 1;
        std::size_t frac = 0;
        while (k < s.size() && std::isdigit(static_cast<unsigned char>(s[k]))) {
            ++k;
            ++frac;
        }
        // The point joins the number only when a digit stands on one side of it or the other, so
        // ".5" and "5." both read, while a lone "." leaves digits at 0.
        if (digits + frac > 0) {
            j = k;
            digits += frac;
        }
    }
    // A text with no digits at all, such as "-", "." or "abc", reads as 0.
    if (digits == 0) {
        return 0.0;
    }
    if (j < s.size() && (s[j] == 'e' || s[j] == 'E')) {
        std::size_t k = j + 1;
        if (k < s.size() && (s[k] == '+' || s[k] == '-')) {
            ++k;
        }
        std::size_t exp_digits = 0;
        while (k < s.size() && std::isdigit(static_cast<unsigned char>(s[k]))) {
            ++k;
            ++exp_digits;
        }
        // An 'e' without exponent digits is left out, so "3e" and "3e+" read as 3.
        if (exp_digits > 0) {
            j = k;
        }
    }
    // from_chars, unlike strtod, ignores the process locale (Qt sets it from the
    // environment) and takes no leading '+'.
    std::size_t b = i;
    // s[b] is in range here: digits were found, so i lies inside s.
    if (s[b] == '+') {
        ++b;
    }
    double value = 0.0;
    const auto result = std::from_chars(s.data() + b, s.data() + j, value);
    // On an out-of-range result from_chars leaves value untouched, so the value is chosen here. A
    // negative exponent counts as underflow to a signed zero, anything else as an infinity with
    // the number's sign: "-1e400" gives -HUGE_VAL and "1e-400" gives 0.
    if (result.ec == std::errc::result_out_of_range) {
        const bool negative = s[b] == '-';
        const bool tiny = find_text(std::string_view(s).substr(b, j - b), "e-") > 0 ||
                          find_text(std::string_view(s).substr(b, j - b), "E-") > 0;
        return tiny ? (negative ? -0.0 : 0.0) : (negative ? -HUGE_VAL : HUGE_VAL);
    }
    return value;
}

GbkText format_number(double value)
{
    // to_chars with a precision is printf's %.13g without the locale's decimal point.
    char buffer[64];
    // Thirteen significant digits hide the noise of binary fractions, so 0.1 + 0.2 prints as 0.3;
    // 64 bytes hold the longest such form with its sign, point and exponent.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 13);
    return GbkText(buffer, result.ptr);
}

GbkText format_integer(long long value)
{
    return std::to_string(value);
}

} // namespace qv
