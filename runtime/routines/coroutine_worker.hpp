#pragma once
// The hidden component on which every scheduled routine runs. Created on
// first use on its own scene object "_CoroutineWorker", which survives scene
// loads; created again if it has been destroyed.

#include <string>
#include <vector>

#include "platform/core/event.hpp"
#include "platform/routines/routine_host.hpp"

namespace NuvixCoroutine {

class NvxCoroutine;

class CoroutineWorker : public platform::RoutineHost {
public:
    // Keys of the registered routines in the order of their start.
    std::vector<std::string> ActiveCoroutines;

    // The live worker; creates one when there is none (or it is being destroyed).
    static CoroutineWorker& Instance();

protected:
    void awake() override;
    void onDestroy() override;

private:
    void OnCoroutineStarted(NvxCoroutine& nvxCoroutine);
    void OnCoroutineFinished(NvxCoroutine& nvxCoroutine, bool isStopped);

    platform::EventHandle _startedHandle;
    platform::EventHandle _finishedHandle;
};

}  // namespace NuvixCoroutine
