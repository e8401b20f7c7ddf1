/*
 * Integer scaling with Windows-style rounding: mul_div multiplies in 64 bits, rounds halves away
 * from zero and answers -1 for a zero divisor or a result outside int; point_size feeds it the
 * absolute pixel height, 72 and the dpi.
 */
#include "common/mul_div.h"

#include <cstdint>
#include <cstdlib>
#include <limits>

namespace qv {

int mul_div(int value, int numerator, int denominator)
{
    if (denominator == 0) {
        return -1;
    }
    const std::int64_t product = std::int64_t{value} * numerator;
    const std::int64_t d = denominator;
    std::int64_t quotient = product / d;
    const std::int64_t remainder = product % d;
    // Twice the remainder reaching the divisor means the fraction is a half or more.
    if (std::llabs(remainder) * 2 >= std::llabs(d)) {
        // 7*1/2 gives quotient 3 and remainder 1, and 2 >= 2, so 4; for -7 the signs differ, so -3
        // becomes -4.
        quotient += ((product < 0) != (d < 0)) ? -1 : 1;
    }
    if (quotient > std::numeric_limits<int>::max() || quotient < std::numeric_limits<int>::min()) {
        return -1;
    }
    return static_cast<int>(quotient);
}

int point_size(int pixel_height, int logical_dpi)
{
    const std::int64_t magnitude = std::llabs(std::int64_t{pixel_height});
    if (magnitude > std::numeric_limits<int>::max()) {
        return -1;
    }
    return mul_div(static_cast<int>(magnitude), 72, logical_dpi);
}

} // namespace qv
