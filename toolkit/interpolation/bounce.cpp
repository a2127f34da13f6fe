/*
 * Evaluates the bounce curves by finding the segment the progress falls in and computing its
 * parabola.
 */
#include "toolkit/interpolation/bounce.hpp"

namespace toolkit {

float BounceOut::apply(float a) const {
    a += _widths[0] * 0.5f;
    float width = _widths[_count - 1];
    float height = 0.0f;  // beyond the last segment the curve rests at 1
    for (std::size_t i = 0; i < _count; ++i) {
        if (a <= _widths[i]) {
            width = _widths[i];
            height = _heights[i];
            break;
        }
        a -= _widths[i];
    }
    // With three bounces, progress 0 enters at a = 0.4 and width 0.8: t is 0.5, z is 2.5 and the
    // result 0.
    const float t = a / width;
    const float z = t * (height * (4.0f / width));
    return 1.0f - width * (z - t * z);
}

float BounceIn::apply(float a) const { return 1.0f - BounceOut::apply(1.0f - a); }

}  // namespace toolkit
