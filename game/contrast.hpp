#pragma once
// How readable one colour is on another, as the usual accessibility measure
// counts it: relative luminance of sRGB colours and the ratio between two
// (1 for the same colour, 21 for black on white; 4.5 is the floor for text).

#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

namespace skydive {

float relativeLuminance(glm::vec3 srgb);
float contrastRatio(glm::vec3 a, glm::vec3 b);
// `top` (straight alpha) blended over an opaque `below`.
glm::vec3 over(glm::vec4 top, glm::vec3 below);

}  // namespace skydive
