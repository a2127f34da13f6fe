#include "gm/resend_timer.hpp"

#include <utility>

#include "platform/engine/engine.hpp"
#include "platform/time/clock.hpp"
#include "runtime/routines/coroutine_controller.hpp"

namespace NuvixGM {

platform::Routine ResendTimer::Wait(float seconds) {
    SKYDIVE_ROUTINE;
    const platform::HttpClient::ResendHold hold = platform::Engine::current().http().holdForResend();
    const double due = platform::wallSeconds() + seconds;
    co_yield platform::Wait::realSeconds(seconds);
    // The engine's real time may run ahead of the wall (a virtual clock before the hold
    // took effect); the wall has the last word.
    while (platform::wallSeconds() < due) co_yield platform::Wait::nextFrame();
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
