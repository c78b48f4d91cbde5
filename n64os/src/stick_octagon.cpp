#include "n64os/src/stick_octagon.h"

#include <algorithm>
#include <cmath>

namespace n64os {

StickPosition fold_stick_into_octagon(float x, float y) {
    const float magnitude = std::min(1.0f, std::sqrt(x * x + y * y));
    const float angle = std::atan2(y, x);
    // The angle folded into one quadrant, then into one octant.
    float r = std::fmod(angle + 6.2831855f, 1.5707964f);
    if (r > 0.7853982f) r = 1.5707964f - r;
    // Distance from the centre to the gate's edge in this direction.
    const float scale = 80.7239f / std::sin((3.1415927f - r) + -1.3941457f) * magnitude;
    return {static_cast<int8_t>(static_cast<int>(std::cos(angle) * scale)),
            static_cast<int8_t>(static_cast<int>(std::sin(angle) * scale))};
}

}  // namespace n64os
