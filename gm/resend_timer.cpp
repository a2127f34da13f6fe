#include "gm/resend_timer.hpp"

#include <utility>

#include "platform/time/clock.hpp"
#include "runtime/routines/coroutine_controller.hpp"

namespace NuvixGM {
namespace {

ResendTimer::WallClock& wallClock() {
    static ResendTimer::WallClock clock;
    return clock;
}

int& waiting() {
    static int count = 0;
    return count;
}

// Counts one wait for as long as its routine's frame lives.
struct WaitCount {
    WaitCount() { ++waiting(); }
    ~WaitCount() { --waiting(); }
    WaitCount(const WaitCount&) = delete;
    WaitCount& operator=(const WaitCount&) = delete;
};

}  // namespace

int ResendTimer::Waiting() { return waiting(); }

ResendTimer::WallClock ResendTimer::SetWallClock(WallClock clock) {
    return std::exchange(wallClock(), std::move(clock));
}

double ResendTimer::WallSeconds() {
    const WallClock& clock = wallClock();
    return clock ? clock() : platform::wallSeconds();
}

platform::Routine ResendTimer::Wait(float seconds) {
    SKYDIVE_ROUTINE;
    const WaitCount counted;
    const double due = WallSeconds() + seconds;
    co_yield platform::Wait::realSeconds(seconds);
    // A virtual clock runs ahead of the wall: the frames go on, and the wall has the last word.
    while (WallSeconds() < due) co_yield platform::Wait::nextFrame();
}

platform::Routine ResendTimer::AfterRoutine(float seconds, std::function<void()> action) {
    SKYDIVE_ROUTINE;
    co_yield Wait(seconds);
    if (action) action();
}

void ResendTimer::After(float seconds, std::function<void()> action, const std::string& key,
                        bool overrideIfExists) {
    NuvixCoroutine::CoroutineController::StartCoroutine(AfterRoutine(seconds, std::move(action)),
                                                        NuvixCoroutine::CoroutineKey(key), overrideIfExists);
}

}  // namespace NuvixGM
