#pragma once
// The keyed routine scheduler: every wait of the runtime and the client runs
// here. Routines are registered by key (generated from the routine function
// when not given), so a second routine of the same key is refused or
// overrides the first. All routines run on the hidden CoroutineWorker.
//
//   CoroutineController::StartCoroutine(Poller::pollRoutine());          // key "Poller<pollRoutine>"
//   CoroutineController::StartCoroutine(sendRoutine(), "gmSendProgress", true);
//   CoroutineController::DoAfterGivenTime(10.0f, [] { retry(); }, "retry");

#include <functional>
#include <string>
#include <string_view>

#include "platform/core/event.hpp"
#include "platform/routines/routine.hpp"
#include "runtime/log/nvx_log.hpp"
#include "runtime/routines/coroutine_key.hpp"
#include "runtime/routines/nvx_coroutine.hpp"

namespace NuvixCoroutine {

class CoroutineController {
public:
    using Action = std::function<void()>;
    using FinishedCallback = NvxCoroutine::FinishedCallback;

    // Keyed start under the key generated from the routine.
    static void StartCoroutine(platform::Routine iEnumerator, bool overrideIfExists = false,
                               FinishedCallback onFinished = {});
    // Keyed start; an absent key is generated from the routine.
    static void StartCoroutine(platform::Routine iEnumerator, CoroutineKey key, bool overrideIfExists = false,
                               FinishedCallback onFinished = {});
    // Makes StartCoroutine(r, "key") pick the key form rather than the bool one.
    static void StartCoroutine(platform::Routine iEnumerator, const char* key, bool overrideIfExists = false,
                               FinishedCallback onFinished = {}) {
        StartCoroutine(std::move(iEnumerator), CoroutineKey(key), overrideIfExists, std::move(onFinished));
    }

    // Nothing for an empty routine; otherwise stops the routine's generated key.
    static void StopCoroutine(const platform::Routine& iEnumerator);
    static void StopCoroutine(std::string_view key);

    static bool IsCoroutineRunning(const platform::Routine& iEnumerator);
    static bool IsCoroutineRunning(std::string_view key);

    // Runs the action once after `time` seconds (real time when ignoreTimeScale).
    // Without a key it is not registered and cannot be stopped; with a key it is
    // a keyed start and its action runs one frame later than without.
    static void DoAfterGivenTime(float time, Action actionToInvoke, CoroutineKey key = {},
                                 bool overrideIfExists = false, bool ignoreTimeScale = true);
    // DoAfterGivenTime with the fixed-step duration read now, never overriding.
    static void DoAfterFixedUpdate(Action actionToInvoke, CoroutineKey key = {}, bool ignoreTimeScale = true);

    // After a routine has been registered and started.
    static platform::Event<NvxCoroutine&>& CoroutineStarted();
    // After a registered routine has left the registry; true when stopped by key.
    static platform::Event<NvxCoroutine&, bool>& CoroutineFinished();

    // "Class<routineFunction>" from the routine's identity; "" for an empty
    // routine or one not declared in a class (lambdas, global functions). An
    // overload of a function met before adds its parameters: "Class<send(int)>".
    static std::string GenerateKey(const platform::Routine& iEnumerator);

    static NuvixLog::NvxLog& Log();

private:
    static void StartCoroutine(const std::string& key, platform::Routine iEnumerator,
                               FinishedCallback onFinished);
    static void OnCoroutineFinished(NvxCoroutine& nvxCoroutine, bool isStopped);
    static platform::Routine Wait(float time, Action actionToInvoke);
    static platform::Routine WaitInRealtime(float time, Action actionToInvoke);
};

}  // namespace NuvixCoroutine
