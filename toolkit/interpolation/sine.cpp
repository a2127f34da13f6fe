/*
 * Maps progress onto half a cosine wave or a quarter of a cosine or sine wave, without clamping
 * progress outside 0 to 1.
 */
#include "toolkit/interpolation/sine.hpp"

#include <cmath>

namespace toolkit {

namespace {
constexpr double kPi = 3.141592653589793;
}

float Sine::apply(float a) const {
    return static_cast<float>(1.0 - std::cos(static_cast<double>(a) * kPi)) * 0.5f;
}

float SineIn::apply(float a) const {
    return static_cast<float>(1.0 - std::cos(static_cast<double>(a) * kPi * 0.5));
}

float SineOut::apply(float a) const {
    return static_cast<float>(std::sin(static_cast<double>(a) * kPi * 0.5));
}

}  // namespace toolkit
