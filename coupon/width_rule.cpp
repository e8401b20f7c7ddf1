#include "coupon/width_rule.h"

#include <cstdint>
#include <cstdlib>
#include <limits>

namespace qv::coupon {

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
