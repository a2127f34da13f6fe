/*
 * Passes start and stop calls on to CoroutineController with the routine as first argument; it
 * keeps no state, so the controller's rules on keys, refusal and callbacks apply unchanged.
 */
#pragma once
// Routine-first spellings of the scheduler's operations, as one-line forwards:
//   EnumeratorExtensions::StartCoroutine(uploadRoutine(), "upload");

#include <string_view>

#include "runtime/routines/coroutine_controller.hpp"

namespace NuvixCoroutine {

class EnumeratorExtensions {
public:
    using FinishedCallback = CoroutineController::FinishedCallback;

    static void StartCoroutine(platform::Routine iEnumerator, bool overrideIfExists = false,
                               FinishedCallback onFinished = {}) {
        CoroutineController::StartCoroutine(std::move(iEnumerator), overrideIfExists, std::move(onFinished));
    }
    static void StartCoroutine(platform::Routine iEnumerator, CoroutineKey key, bool overrideIfExists = false,
                               FinishedCallback onFinished = {}) {
        CoroutineController::StartCoroutine(std::move(iEnumerator), std::move(key), overrideIfExists,
                                            std::move(onFinished));
    }
    // A string literal converts to bool by a standard conversion, which outranks the user-defined
    // one to CoroutineKey. Without this overload, StartCoroutine(r, "upload") would use the
    // generated key with overriding on. A null key counts as absent.
    static void StartCoroutine(platform::Routine iEnumerator, const char* key, bool overrideIfExists = false,
                               FinishedCallback onFinished = {}) {
        CoroutineController::StartCoroutine(std::move(iEnumerator), key, overrideIfExists,
                                            std::move(onFinished));
    }
    static void StopCoroutine(const platform::Routine& iEnumerator) {
        // The match is by generated key, not by object, so a freshly made routine of the same
        // function stops the one started earlier.
        CoroutineController::StopCoroutine(iEnumerator);
    }
    // Stops whatever runs under the key; the routine is not looked at.
    static void StopCoroutine(const platform::Routine& /*iEnumerator*/, std::string_view key) {
        CoroutineController::StopCoroutine(key);
    }
};

}  // namespace NuvixCoroutine
