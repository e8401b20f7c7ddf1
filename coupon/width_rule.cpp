#include "coupon/width_rule.h"

#include <cstdint>
#include <cstdlib>
#include <limits>

namespace qv::coupon {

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

int label_width(std::size_t caption_bytes, int point_size)
{
    constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<int>::max());
    if (point_size <= 0 || caption_bytes == 0) {
        return 0;
    }
    const auto points = static_cast<std::uint64_t>(point_size);
    if (caption_bytes > kMax / points) {
        return std::numeric_limits<int>::max();
    }
    return static_cast<int>(caption_bytes * points);
}

int centred_left(int card_width, int label_width)
{
    // C++ integer division already truncates toward zero; the wide type keeps the
    // difference of two extreme ints from overflowing.
    return static_cast<int>((std::int64_t{card_width} - label_width) / 2);
}

} // namespace qv::coupon
