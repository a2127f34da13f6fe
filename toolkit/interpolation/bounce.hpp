#pragma once
// Bounce curves: a row of inverted parabolas, each leaving 1, dipping by its height and
// returning to 1. BounceOut rises at once and settles with smaller and smaller bounces;
// BounceIn is its mirror image.

#include <array>
#include <cstddef>
#include <span>

#include "toolkit/interpolation/interpolation_main.hpp"

namespace toolkit {

class BounceOut : public InterpolationMain {
public:
    using InterpolationMain::apply;
    static constexpr int kMinBounces = 2;
    static constexpr int kMaxBounces = 5;

    // bounces: 2 to 5; a count outside that range is clamped to it.
    constexpr explicit BounceOut(int bounces);

    float apply(float a) const override;

    // Segment widths in progress units (the first one doubled) and dip heights, one per bounce.
    std::span<const float> widths() const { return {_widths.data(), _count}; }
    std::span<const float> heights() const { return {_heights.data(), _count}; }

private:
    std::array<float, kMaxBounces> _widths{};
    std::array<float, kMaxBounces> _heights{};
    std::size_t _count = 0;
};

class BounceIn : public BounceOut {
public:
    using InterpolationMain::apply;
    constexpr explicit BounceIn(int bounce) : BounceOut(bounce) {}

    float apply(float a) const override;
};

// Kept in the header so the shared instances are built before any code can run.
constexpr BounceOut::BounceOut(int bounces) {
    const int n = bounces < kMinBounces ? kMinBounces : bounces > kMaxBounces ? kMaxBounces : bounces;
    _count = static_cast<std::size_t>(n);
    switch (n) {
    case 2:
        _widths = {0.6f, 0.4f};
        _heights = {1.0f, 0.33f};
        break;
    case 3:
        _widths = {0.4f, 0.4f, 0.2f};
        _heights = {1.0f, 0.33f, 0.1f};
        break;
    case 4:
        _widths = {0.34f, 0.34f, 0.2f, 0.15f};
        _heights = {1.0f, 0.26f, 0.11f, 0.03f};
        break;
    default:
        _widths = {0.3f, 0.3f, 0.2f, 0.1f, 0.1f};
        _heights = {1.0f, 0.45f, 0.3f, 0.15f, 0.06f};
        break;
    }
    // The first segment is a doubled arc entered at its middle.
    _widths[0] *= 2.0f;
}

}  // namespace toolkit
