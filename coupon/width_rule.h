#pragma once
// How wide a card label is: its caption's length in bytes times its font size in
// points, with the point size taken the way Windows reports it (MulDiv rounding).

#include <cstddef>

namespace qv::coupon {

// Windows' MulDiv: value * numerator / denominator on 64 bits, rounded to the nearest
// integer with halves away from zero; -1 for a zero denominator or a result that does
// not fit in an int.
int mul_div(int value, int numerator, int denominator);

// A font's character height in pixels as points at `logical_dpi` pixels per inch:
// MulDiv(|pixel_height|, 72, logical_dpi). 21 px -> 16 at 96 dpi, 13 at 120 dpi.
int point_size(int pixel_height, int logical_dpi);

// bytes x points, saturating at the largest int instead of wrapping.
int label_width(std::size_t caption_bytes, int point_size);

// (card_width - label_width) / 2, truncated toward zero: a label wider than the card
// gets a negative left (429 on 408 -> -10, not -11).
int centred_left(int card_width, int label_width);

} // namespace qv::coupon
