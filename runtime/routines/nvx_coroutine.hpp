#pragma once
// One scheduled routine: a wrapper routine on the worker steps the caller's
// routine one yield at a time, can be stopped between steps, and reports how
// it ended (the callback, then Finished). Owned by std::shared_ptr: the
// registry and the running wrapper share it.

#include <functional>
#include <memory>
#include <string>

#include "platform/core/event.hpp"
#include "platform/routines/routine.hpp"

namespace NuvixCoroutine {

class NvxCoroutine : public std::enable_shared_from_this<NvxCoroutine> {
public:
    using FinishedCallback = std::function<void(bool isStopped)>;

    // Raised once when the wrapper ends, with this routine and whether it was stopped.
    platform::Event<NvxCoroutine&, bool> Finished;
    FinishedCallback Callback;
    std::string Key;

    NvxCoroutine(std::string key, platform::Routine iEnumerator, FinishedCallback callback = {});

    // Starts the wrapper on CoroutineWorker::Instance(); its first step only
    // yields a frame, so nothing of the caller's routine runs in here.
    void Start();
    // Marks the routine stopped; it is never stepped again and reports when
    // the worker next resumes the wrapper.
    void Stop();
    bool Running() const { return _running; }

    // While paused the wrapper keeps yielding frames without stepping the routine.
    bool Paused() const { return _paused; }
    void SetPaused(bool paused) { _paused = paused; }

private:
    static platform::Routine CallWrapper(std::shared_ptr<NvxCoroutine> self);

    platform::Routine _iEnumerator;
    bool _running = false;
    bool _paused = false;
    bool _stopped = false;
};

}  // namespace NuvixCoroutine
