#pragma once
// The wait before the client sends a request again. "10 seconds of real
// time" is counted on the engine's clock and on the wall clock both, so no
// tracker gets the same request twice within that time, whatever clock the
// engine runs on. Meanwhile a virtual clock is held to wall time (the frames
// go on, at wall speed), as it is while a request is on the wire.
//
//     co_yield ResendTimer::Wait(10.0f);                       // in a routine
//     ResendTimer::After(10.0f, [] { retry(); }, "gmRetryX");  // a plain delayed call

#include <functional>
#include <string>

#include "platform/routines/routine.hpp"

namespace NuvixGM {

class ResendTimer {
public:
    // A nested routine to yield: ends once both clocks have passed `seconds`.
    static platform::Routine Wait(float seconds);
    // Runs the action once both clocks have passed `seconds`, as a routine of the
    // scheduler under `key` (one pending resend per kind of request).
    static void After(float seconds, std::function<void()> action, const std::string& key,
                      bool overrideIfExists = true);

private:
    static platform::Routine AfterRoutine(float seconds, std::function<void()> action);
};

}  // namespace NuvixGM
