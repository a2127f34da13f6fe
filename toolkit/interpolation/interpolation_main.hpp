#pragma once
// The easing-curve interface every tween maps its progress through.

namespace toolkit {

// A curve is stateless after construction, so one instance serves any number of tweens.
class InterpolationMain {
public:
    constexpr InterpolationMain() = default;
    constexpr virtual ~InterpolationMain() = default;

    // The eased fraction for progress a (0 at the start of a tween, 1 at its end).
    virtual float apply(float a) const = 0;

    // The value between start and end at progress a, eased by this curve.
    float apply(float start, float end, float a) const { return start + (end - start) * apply(a); }

protected:
    constexpr InterpolationMain(const InterpolationMain&) = default;
    constexpr InterpolationMain& operator=(const InterpolationMain&) = default;
};

}  // namespace toolkit
