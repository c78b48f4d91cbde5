#pragma once
// The console's analogue stick moves inside an octagonal gate: full deflection reads 82 on the axes
// and 69 on each axis along a diagonal. A host stick (a circle of radius 1) is folded into it.
#include <cstdint>

namespace n64os {

struct StickPosition {
    int8_t x;
    int8_t y;
};

// x to the right and y up, each from -1 to 1; computed in single precision, step by step.
StickPosition fold_stick_into_octagon(float x, float y);

}  // namespace n64os
