/*
 * Clamps one axis of a dragged element's position so that the element stays on the card.
 */
#include "coupon/drag_clip.h"

#include <algorithm>

namespace qv::coupon {

int clip_to_card(int wanted, int size, int extent)
{
    size = std::max(size, 0);
    extent = std::max(extent, 0);
    if (size <= extent) {
        return std::clamp(wanted, 0, extent - size);
    }
    const int grip = std::min(kDragGrip, extent);
    return std::clamp(wanted, grip - size, extent - grip);
}

} // namespace qv::coupon
