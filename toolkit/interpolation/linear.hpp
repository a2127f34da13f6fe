#pragma once
// The identity curve: the default of every tween.

#include "toolkit/interpolation/interpolation_main.hpp"

namespace toolkit {

class Linear : public InterpolationMain {
public:
    using InterpolationMain::apply;
    constexpr Linear() = default;

    float apply(float a) const override { return a; }
};

}  // namespace toolkit
