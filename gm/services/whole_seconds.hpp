#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

namespace NuvixGM {

// Elapsed seconds as the client reports them: narrowed to single precision,
// then rounded to the nearest integer with halves going to the even
// neighbour (2.5 -> 2, 3.5 -> 4), whatever the floating-point rounding mode.
inline std::int32_t WholeSeconds(double elapsedSeconds) {
    const float seconds = static_cast<float>(elapsedSeconds);
    if (!(seconds > 0.0f)) return 0;  // also NaN
    const float below = std::floor(seconds);
    const float rest = seconds - below;
    float rounded = below;
    if (rest > 0.5f || (rest == 0.5f && std::fmod(below, 2.0f) != 0.0f)) rounded = below + 1.0f;
    if (rounded >= static_cast<float>(std::numeric_limits<std::int32_t>::max())) {
        return std::numeric_limits<std::int32_t>::max();
    }
    return static_cast<std::int32_t>(rounded);
}

}  // namespace NuvixGM
