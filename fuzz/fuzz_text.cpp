// The text routines against plain references: a walk over the text one character at a
// time from its start, comparing at each character, the slowest way that is obviously
// right.
//
// Input: flags byte (bit 0: ignore case), start position byte, count (8 bytes), start
// marker, end marker (length-prefixed), text (the rest).

#include "common/text.h"
#include "fuzz/fuzz_input.h"

#include <vector>

namespace {

using qv::fuzz::check;

// A character is one byte, or two when a byte of 0x80 or above is followed by a byte in 0x40–0x7E
// or 0x80–0xFE. So "\x81A" is one character, while "\x81" then "0", or a high byte at the very
// end, stand alone.
std::size_t ref_char_length(std::string_view t, std::size_t i)
{
    const auto c = static_cast<unsigned char>(t[i]);
    if (c < 0x80 || i + 1 >= t.size()) {
        return 1;
    }
    const auto n = static_cast<unsigned char>(t[i + 1]);
    return (n >= 0x40 && n <= 0x7E) || (n >= 0x80 && n <= 0xFE) ? 2 : 1;
}

// Marks each character start found by walking from byte 0, so a position inside a two-byte
// character stays false; the extra entry lets the end position be looked up.
std::vector<bool> ref_grid(std::string_view t)
{
    std::vector<bool> starts(t.size() + 1, false);
    for (std::size_t i = 0; i < t.size(); i += ref_char_length(t, i)) {
        starts[i] = true;
    }
    starts[t.size()] = true;
    return starts;
}

char fold(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

// `w` at `pos` of `t`, pos being a character start of t.
bool ref_equal_at(std::string_view t, std::size_t pos, std::string_view w, bool ignore_case)
{
    // This length check keeps every index into t in range, even when w ends partway into a
    // two-byte character, whose remaining bytes are then not compared.
    if (pos + w.size() > t.size()) {
        return false;
    }
    std::size_t i = 0;
    while (i < w.size()) {
        const std::size_t length = ref_char_length(t, pos + i);
        for (std::size_t k = 0; k < length && i + k < w.size(); ++k) {
            const char a = t[pos + i + k];
            const char b = w[i + k];
            // The conditional binds after &&, so folding applies only to one-byte characters when
            // case is ignored; both bytes of a two-byte character always compare exactly.
            if (length == 1 && ignore_case ? fold(a) != fold(b) : a != b) {
                return false;
            }
        }
        i += length;
    }
    return true;
}

// Positions are 1-based, and starts below 1 count as 1. A start inside a two-byte character moves
// on to the next character start: for t "\xD2\xFDa", w "a" and start 2, i = 0 is skipped, i = 2
// matches and 3 comes back.
long ref_find(std::string_view t, std::string_view w, long start, bool ignore_case)
{
    const std::size_t from = start < 1 ? 0 : std::size_t(start - 1);
    if (from > t.size()) {
        return -1;
    }
    // An empty marker matches at the start itself while that is a byte of t: with t "abc", start 3
    // gives 3 and start 4 gives -1.
    if (w.empty()) {
        return from < t.size() ? long(from) + 1 : -1;
    }
    for (std::size_t i = 0; i < t.size(); i += ref_char_length(t, i)) {
        if (i >= from && ref_equal_at(t, i, w, ignore_case)) {
            return long(i) + 1;
        }
    }
    return -1;
}

// Every match from the start, taken as the routines take them: the next search starts
// after the match just taken. One walk over the characters.
std::vector<std::size_t> ref_matches(std::string_view t, std::string_view w, bool ignore_case)
{
    std::vector<std::size_t> at;
    std::size_t done = 0;
    // Matches never overlap: in "aaa" the marker "aa" is found only at 0, because position 1 lies
    // before done = 2. An empty marker yields no matches.
    for (std::size_t i = 0; i < t.size() && !w.empty(); i += ref_char_length(t, i)) {
        if (i >= done && ref_equal_at(t, i, w, ignore_case)) {
            at.push_back(i);
            done = i + w.size();
        }
    }
    return at;
}

std::string ref_replace_all(std::string_view t, std::string_view from, std::string_view to, bool ignore_case)
{
    if (from.empty()) {
        return std::string(t);
    }
    std::string out;
    std::size_t done = 0;
    for (const std::size_t at : ref_matches(t, from, ignore_case)) {
        out.append(t.substr(done, at - done)).append(to);
        done = at + from.size();
    }
    return out.append(t.substr(done));
}

// The quote token in either marker becomes a double quote before any search. For t "x[ab]y", s "["
// and e "]": a = 2, c = 3, b = 5, and the cut is "ab". A missing marker gives an empty string.
std::string ref_cut(std::string_view t, std::string s, std::string e, long start, bool ignore_case)
{
    const std::string quote = "#\xD2\xFD\xBA\xC5"; // "#引号"
    s = ref_replace_all(s, quote, "\"", false);
    e = ref_replace_all(e, quote, "\"", false);
    if (e.empty()) {
        return {};
    }
    const long a = ref_find(t, s, start, ignore_case);
    if (a < 0) {
        return {};
    }
    const long c = a + long(s.size());
    const long b = ref_find(t, e, c, ignore_case);
    return b < 0 ? std::string() : std::string(t.substr(std::size_t(c - 1), std::size_t(b - c)));
}

// There is one more item than there are separator matches, and empty items are kept: "a,,b" split
// on "," gives "a", "", "b".
std::vector<std::string> ref_split(std::string_view t, std::string_view sep)
{
    std::vector<std::string> items;
    if (t.empty()) {
        return items;
    }
    if (sep.empty()) {
        items.emplace_back(t);
        return items;
    }
    std::size_t done = 0;
    for (const std::size_t at : ref_matches(t, sep, false)) {
        items.emplace_back(t.substr(done, at - done));
        done = at + sep.size();
    }
    items.emplace_back(t.substr(done));
    return items;
}

// A tab is not a space here. The second byte is read only when the length is 2, so it always
// exists.
bool is_space_at(std::string_view t, std::size_t i)
{
    return ref_char_length(t, i) == 1
               ? t[i] == ' '
               : static_cast<unsigned char>(t[i]) == 0xA1 && static_cast<unsigned char>(t[i + 1]) == 0xA1;
}

std::string ref_trim(std::string_view t)
{
    std::size_t b = 0;
    while (b < t.size() && is_space_at(t, b)) {
        b += ref_char_length(t, b);
    }
    // If the text is all spaces, e stays at b and the trimmed text is empty.
    std::size_t e = b;
    for (std::size_t i = b; i < t.size(); i += ref_char_length(t, i)) {
        if (!is_space_at(t, i)) {
            e = i + ref_char_length(t, i);
        }
    }
    return std::string(t.substr(b, e - b));
}

std::string ref_remove_spaces(std::string_view t)
{
    std::string out;
    for (std::size_t i = 0; i < t.size(); i += ref_char_length(t, i)) {
        if (!is_space_at(t, i)) {
            out.append(t.substr(i, ref_char_length(t, i)));
        }
    }
    return out;
}

// Counts are bytes, not characters, so a cut may split a two-byte character. The cast to unsigned
// happens only after n is known to be positive.
std::string ref_drop_last(std::string_view t, long long n)
{
    if (n <= 0) {
        return std::string(t);
    }
    return static_cast<unsigned long long>(n) >= t.size()
               ? std::string()
               : std::string(t.substr(0, t.size() - std::size_t(n)));
}

std::string ref_drop_first(std::string_view t, long long n)
{
    if (n <= 0) {
        return std::string(t);
    }
    return static_cast<unsigned long long>(n) >= t.size() ? std::string()
                                                          : std::string(t.substr(std::size_t(n)));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    qv::fuzz::Input input(data, size);
    const bool ignore_case = (input.byte() & 1) != 0;
    // Byte values 0 to 255 give starts of -2 to 253. The count may be any 64-bit value, negative
    // and huge ones included.
    const long start = long(input.byte()) - 2; // a few starts below 1 too
    const long count = long(input.number());
    const std::string s = input.part();
    const std::string e = input.part();
    const std::string t = input.rest();

    // Each call walks back over a run of high bytes: a sample of places keeps long
    // inputs quick.
    const std::vector<bool> grid = ref_grid(t);
    // About 65 positions are sampled, and the last may be size + 1, where no boundary is expected.
    // The i <= size test keeps grid from being read past its end.
    for (std::size_t i = 0; i <= t.size() + 1; i += 1 + t.size() / 64) {
        check(qv::is_char_boundary(t, i) == (i <= t.size() && grid[i]), "is_char_boundary");
    }
    check(qv::find_text(t, s, start, ignore_case) == ref_find(t, s, start, ignore_case), "find_text");
    check(qv::cut_between(t, s, e, start, ignore_case) == ref_cut(t, s, e, start, ignore_case),
          "cut_between");
    check(qv::replace_all(t, s, e, ignore_case) == ref_replace_all(t, s, e, ignore_case), "replace_all");
    check(qv::split_text(t, s) == ref_split(t, s), "split_text");
    check(qv::trim_spaces(t) == ref_trim(t), "trim_spaces");
    check(qv::remove_spaces(t) == ref_remove_spaces(t), "remove_spaces");
    check(qv::drop_last(t, count) == ref_drop_last(t, count), "drop_last");
    check(qv::drop_first(t, count) == ref_drop_first(t, count), "drop_first");

    // One search object asked again and again, forwards and then back to the start.
    // An empty marker is found at every byte.
    long last = s.empty() && !t.empty() ? long(t.size()) : -1;
    // This reference compares case-sensitively at each character start and lets matches overlap,
    // keeping the latest 1-based position.
    for (std::size_t i = 0; i < t.size() && !s.empty(); i += ref_char_length(t, i)) {
        if (ref_equal_at(t, i, s, false)) {
            last = long(i) + 1;
        }
    }
    check(qv::find_last_text(t, s) == last, "find_last_text");
    qv::MarkerSearch search(t, s, ignore_case);
    // The positions rise from the same start used above, so the object sees only forward queries
    // before the final query at 1.
    for (long at = start; at <= long(t.size()) + 1; at += 1 + long(t.size() / 16)) {
        check(search.find(at) == ref_find(t, s, at, ignore_case), "MarkerSearch forwards");
    }
    check(search.find(1) == ref_find(t, s, 1, ignore_case), "MarkerSearch back to the start");

    // Only ASCII letters that are characters change case.
    std::string lower = t;
    for (std::size_t i = 0; i < lower.size(); i += ref_char_length(lower, i)) {
        if (ref_char_length(lower, i) == 1) {
            lower[i] = fold(lower[i]);
        }
    }
    check(qv::ascii_lower(t) == lower, "ascii_lower");
    return 0;
}
