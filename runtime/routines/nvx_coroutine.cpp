/*
 * Steps a caller's routine from a wrapper routine running on the shared worker. Start hands the
 * wrapper over, and CallWrapper steps the routine until it ends or Stop clears the running flag.
 * Both exits reach the same callback and event, told apart by the stopped flag.
 */
#include "runtime/routines/nvx_coroutine.hpp"

#include <utility>

#include "platform/core/console.hpp"
#include "runtime/routines/coroutine_worker.hpp"

namespace NuvixCoroutine {

NvxCoroutine::NvxCoroutine(std::string key, platform::Routine iEnumerator, FinishedCallback callback)
    : Callback(std::move(callback)), Key(std::move(key)), _iEnumerator(std::move(iEnumerator)) {}

void NvxCoroutine::Start() {
    std::shared_ptr<NvxCoroutine> self = weak_from_this().lock();
    if (!self) {
        // The wrapper must keep the routine alive after a stop removes it from the registry.
        platform::Console::error("NvxCoroutine must be owned by a std::shared_ptr to start. Key: " + Key);
        return;
    }
    _running = true;
    CoroutineWorker::Instance().startRoutine(CallWrapper(std::move(self)));
}

void NvxCoroutine::Stop() {
    _running = false;
    _stopped = true;
}

platform::Routine NvxCoroutine::CallWrapper(std::shared_ptr<NvxCoroutine> self) {
    SKYDIVE_ROUTINE;
    co_yield nullptr;
    platform::Routine routine = std::move(self->_iEnumerator);
    // A stop wins over a pause, since this test comes first; a stop before the first step means
    // the routine never runs.
    while (self->_running) {
        if (self->_paused) {
            co_yield nullptr;
            continue;
        }
        // An exception from the routine leaves this wrapper here, without callbacks.
        if (routine.valid() && routine.moveNext()) {
            co_yield std::move(routine.current());
            continue;
        }
        // Reached when the routine runs out; _stopped keeps its value.
        self->_running = false;
    }
    if (self->Callback) self->Callback(self->_stopped);
    self->Finished.raise(*self, self->_stopped);
}

}  // namespace NuvixCoroutine
