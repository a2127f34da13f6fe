/*
 * Defines the shared curve objects; constinit turns any need for run-time initialisation into a
 * compile error.
 */
#include "toolkit/interpolation/interpolation.hpp"

namespace toolkit {

constinit const BounceOut Interpolation::bounceOut{3};
constinit const BounceIn Interpolation::bounceIn{3};
constinit const Linear Interpolation::linear{};
constinit const Sine Interpolation::sine{};
constinit const SineIn Interpolation::sineIn{};
constinit const SineOut Interpolation::sineOut{};

}  // namespace toolkit
