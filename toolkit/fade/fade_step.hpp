#pragma once
// The one fade step Fader and UIFader share: moves the alpha by the frame's share of the fade
// toward 0 (direction -1) or 1 (direction 1), on game time.

#include <cstdint>
#include <limits>

#include "platform/time/time.hpp"

namespace toolkit {

struct FadeStep {
    enum class State { Idle, Fading, Finished };
    State state;
    double alpha;  // exactly 0 or 1 when finished
};

inline FadeStep fadeStep(std::int32_t direction, float fadeDelay, double alpha) {
    if (direction != 1 && direction != -1) return {FadeStep::State::Idle, alpha};
    // A fade without a length is over at its first step; dt / 0 would be NaN with the clock
    // frozen, and the fade would never end.
    const double change = fadeDelay > 0.0f ? platform::Time::deltaTime() / static_cast<double>(fadeDelay)
                                           : std::numeric_limits<double>::infinity();
    if (direction < 0) {
        alpha -= change;
        if (alpha <= 0.0) return {FadeStep::State::Finished, 0.0};
    } else {
        alpha += change;
        if (alpha >= 1.0) return {FadeStep::State::Finished, 1.0};
    }
    return {FadeStep::State::Fading, alpha};
}

}  // namespace toolkit
