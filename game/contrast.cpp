/*
 * Undoes the sRGB curve per channel, weights the channels into a luminance and compares two of
 * them.
 */
#include "game/contrast.hpp"

#include <algorithm>
#include <cmath>

namespace skydive {
namespace {

float linear(float c) { return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f); }

}  // namespace

float relativeLuminance(glm::vec3 srgb) {
    return 0.2126f * linear(srgb.x) + 0.7152f * linear(srgb.y) + 0.0722f * linear(srgb.z);
}

float contrastRatio(glm::vec3 a, glm::vec3 b) {
    const float la = relativeLuminance(a);
    const float lb = relativeLuminance(b);
    // Sorting them makes argument order irrelevant; black and white give 1.05 / 0.05 = 21.
    return (std::max(la, lb) + 0.05f) / (std::min(la, lb) + 0.05f);
}

glm::vec3 over(glm::vec4 top, glm::vec3 below) { return glm::vec3(top) * top.w + below * (1.0f - top.w); }

}  // namespace skydive
