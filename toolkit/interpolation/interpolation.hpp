#pragma once
// The toolkit's shared curve instances. They are constant-initialised, so they are usable
// from any code, static initialisers included; `linear` is the default curve of every tween.

#include "toolkit/interpolation/bounce.hpp"
#include "toolkit/interpolation/interpolation_main.hpp"
#include "toolkit/interpolation/linear.hpp"
#include "toolkit/interpolation/sine.hpp"

namespace toolkit {

class Interpolation {
public:
    static const BounceOut bounceOut;  // 3 bounces
    static const BounceIn bounceIn;    // 3 bounces
    static const Linear linear;
    static const Sine sine;
    static const SineIn sineIn;
    static const SineOut sineOut;

    Interpolation() = delete;
};

}  // namespace toolkit
