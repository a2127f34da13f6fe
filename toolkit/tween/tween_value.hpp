#pragma once
// One eased axis of a tween. start + (target - start) x 1 can miss the target by a rounding
// step when start and target differ in magnitude, so a curve that reaches 1 gives the target
// itself and the last frame lands exactly on it.

namespace toolkit {

inline float tweenValue(float start, float diff, float target, float eased)
{
    return eased == 1.0f ? target : start + diff * eased;
}

}  // namespace toolkit
