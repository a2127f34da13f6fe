#pragma once
// Sine curves: eased in and out, in only, out only. The trigonometry runs in double and
// is rounded to float, so every platform gives the same fractions.

#include "toolkit/interpolation/interpolation_main.hpp"

namespace toolkit {

// 0 at 0, 0.5 at 0.5, 1 at 1; slow at both ends.
class Sine : public InterpolationMain {
public:
    using InterpolationMain::apply;
    constexpr Sine() = default;

    float apply(float a) const override;
};

// Starts slowly: 0 at 0, 1 at 1.
class SineIn : public InterpolationMain {
public:
    using InterpolationMain::apply;
    constexpr SineIn() = default;

    float apply(float a) const override;
};

// Ends slowly: 0 at 0, 1 at 1.
class SineOut : public InterpolationMain {
public:
    using InterpolationMain::apply;
    constexpr SineOut() = default;

    float apply(float a) const override;
};

}  // namespace toolkit
