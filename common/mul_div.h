#pragma once
// Windows' integer scaling, as the layout's sizes were measured with it.

namespace qv {

// Windows' MulDiv: value * numerator / denominator on 64 bits, rounded to the nearest
// integer with halves away from zero; -1 for a zero denominator or a result that does
// not fit in an int.
int mul_div(int value, int numerator, int denominator);

// A font's character height in pixels as points at `logical_dpi` pixels per inch:
// MulDiv(|pixel_height|, 72, logical_dpi). 21 px -> 16 at 96 dpi, 13 at 120 dpi.
int point_size(int pixel_height, int logical_dpi);

} // namespace qv
