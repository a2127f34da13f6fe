/*
 * Supplies the component that runs the routines and mirrors the controller's registry as a list of
 * keys. Instance() finds or creates the worker; awake() subscribes it to the controller's start
 * and finish events, and onDestroy() uses the stored handles to unsubscribe. The list changes only
 * through those events here, so it follows the registry without being consulted by it.
 */
#include "runtime/routines/coroutine_worker.hpp"

#include <algorithm>

#include "platform/core/object_ref.hpp"
#include "platform/engine/engine.hpp"
#include "platform/scene/scene_object.hpp"
#include "runtime/routines/coroutine_controller.hpp"
#include "runtime/routines/nvx_coroutine.hpp"

namespace NuvixCoroutine {
namespace {

struct WorkerSlot {
    platform::ObjectRef<CoroutineWorker> instance;
};

}  // namespace

CoroutineWorker& CoroutineWorker::Instance() {
    auto& slot = platform::Engine::current().service<WorkerSlot>();
    // A worker whose destruction is pending would drop what is started on it.
    if (CoroutineWorker* live = slot.instance.get(); live && !live->isDestroying()) return *live;
    platform::SceneObject& object = platform::SceneObject::create("_CoroutineWorker");
    CoroutineWorker& worker = object.addComponent<CoroutineWorker>();
    // Set only after addComponent has returned, so code running inside that call must not ask for
    // Instance(): it would not find the new worker and would create another.
    slot.instance = &worker;
    object.dontDestroyOnLoad();
    return worker;
}

void CoroutineWorker::awake() {
    RoutineHost::awake();
    _startedHandle = CoroutineController::CoroutineStarted().add(
        [this](NvxCoroutine& coroutine) { OnCoroutineStarted(coroutine); });
    _finishedHandle = CoroutineController::CoroutineFinished().add(
        [this](NvxCoroutine& coroutine, bool isStopped) { OnCoroutineFinished(coroutine, isStopped); });
}

void CoroutineWorker::onDestroy() {
    // The controller outlives this worker: leave no handler pointing at it.
    CoroutineController::CoroutineStarted().remove(_startedHandle);
    CoroutineController::CoroutineFinished().remove(_finishedHandle);
    RoutineHost::onDestroy();
}

void CoroutineWorker::OnCoroutineStarted(NvxCoroutine& nvxCoroutine) {
    ActiveCoroutines.push_back(nvxCoroutine.Key);
}

void CoroutineWorker::OnCoroutineFinished(NvxCoroutine& nvxCoroutine, bool /*isStopped*/) {
    // A missing key is tolerated: a worker created as a replacement starts with an empty list,
    // while routines registered before it can still finish or be stopped.
    auto it = std::find(ActiveCoroutines.begin(), ActiveCoroutines.end(), nvxCoroutine.Key);
    if (it != ActiveCoroutines.end()) ActiveCoroutines.erase(it);
}

}  // namespace NuvixCoroutine
