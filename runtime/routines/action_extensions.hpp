#pragma once
// Action-first spelling of the delayed action: always real time, never overriding.
//   ActionExtensions::DoAfterGivenTime([] { hideToast(); }, 2.0f);

#include "runtime/routines/coroutine_controller.hpp"

namespace NuvixCoroutine {

class ActionExtensions {
public:
    static void DoAfterGivenTime(CoroutineController::Action action, float time, CoroutineKey key = {}) {
        CoroutineController::DoAfterGivenTime(time, std::move(action), std::move(key), false, true);
    }
};

}  // namespace NuvixCoroutine
