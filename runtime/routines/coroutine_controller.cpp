/*
 * Keeps a registry of running routines by key, so that each key has at most one entry and a
 * routine can be stopped or queried by it. A start resolves the key, given or generated from the
 * routine's function, refuses or replaces an existing entry, then registers the new routine and
 * raises the started event. An entry leaves through an explicit stop or through the routine's own
 * end, and each path raises the finished event after erasing it. Delayed actions are routines too,
 * but enter the registry only when given a key.
 */
#include "runtime/routines/coroutine_controller.hpp"

#include <memory>
#include <unordered_map>
#include <utility>

#include "platform/engine/engine.hpp"
#include "platform/time/time.hpp"
#include "runtime/routines/coroutine_worker.hpp"

namespace NuvixCoroutine {
namespace {

struct KeyHash {
    using is_transparent = void;
    // Together with is_transparent and std::equal_to<>, this lets find() take a string_view
    // without building a std::string.
    std::size_t operator()(std::string_view key) const { return std::hash<std::string_view>{}(key); }
};

struct ControllerState {
    platform::Event<NvxCoroutine&> coroutineStarted;
    platform::Event<NvxCoroutine&, bool> coroutineFinished;
    std::unordered_map<std::string, std::shared_ptr<NvxCoroutine>, KeyHash, std::equal_to<>> coroutines;
    // Generated key -> the parameter list of the first routine function that got it.
    std::unordered_map<std::string, std::string, KeyHash, std::equal_to<>> keyOwners;
    // At this threshold Shows() is false for Info and Debug, so those messages are not even built
    // until the threshold is lowered.
    NuvixLog::NvxLog log{"CoroutineController", NuvixLog::DebugLevels::Warning};
};

ControllerState& state() { return platform::Engine::current().service<ControllerState>(); }

}  // namespace

platform::Event<NvxCoroutine&>& CoroutineController::CoroutineStarted() { return state().coroutineStarted; }

platform::Event<NvxCoroutine&, bool>& CoroutineController::CoroutineFinished() {
    return state().coroutineFinished;
}

NuvixLog::NvxLog& CoroutineController::Log() { return state().log; }

void CoroutineController::StartCoroutine(platform::Routine iEnumerator, bool overrideIfExists,
                                         FinishedCallback onFinished) {
    StartCoroutine(std::move(iEnumerator), CoroutineKey(), overrideIfExists, std::move(onFinished));
}

void CoroutineController::StartCoroutine(platform::Routine iEnumerator, CoroutineKey key,
                                         bool overrideIfExists, FinishedCallback onFinished) {
    // A given key allows several instances of one routine function to run side by side; a
    // generated one is the same for each instance.
    const std::string resolved = key.has_value() ? key.value() : GenerateKey(iEnumerator);
    auto& s = state();
    if (s.coroutines.find(resolved) != s.coroutines.end()) {
        if (!overrideIfExists) {
            s.log.Error("Coroutine ALREADY exists! Key: " + resolved +
                        "\nHint: You can override it or if you want multiple instances then give this "
                        "coroutine a key!");
            return;
        }
        if (s.log.Shows(NuvixLog::DebugLevels::Info)) {
            s.log.Info("Coroutine already exists! It will be OVERRIDEN! Key: " + resolved);
        }
        // Frees the key first, so listeners hear the old routine's finish before the new one's
        // start.
        StopCoroutine(resolved);
    }
    StartCoroutine(resolved, std::move(iEnumerator), std::move(onFinished));
}

void CoroutineController::StartCoroutine(const std::string& key, platform::Routine iEnumerator,
                                         FinishedCallback onFinished) {
    auto& s = state();
    if (s.log.Shows(NuvixLog::DebugLevels::Debug)) s.log.Debug("Coroutine will be started. Key: " + key);
    auto coroutine = std::make_shared<NvxCoroutine>(key, std::move(iEnumerator), std::move(onFinished));
    // Subscribed before Start(), so that an early end cannot go unheard.
    coroutine->Finished.add([](NvxCoroutine& c, bool isStopped) { OnCoroutineFinished(c, isStopped); });
    coroutine->Start();
    s.coroutines[key] = coroutine;
    s.coroutineStarted.raise(*coroutine);
}

void CoroutineController::StopCoroutine(const platform::Routine& iEnumerator) {
    if (!iEnumerator.valid()) return;
    StopCoroutine(GenerateKey(iEnumerator));
}

void CoroutineController::StopCoroutine(std::string_view key) {
    auto& s = state();
    auto it = s.coroutines.find(key);
    if (it == s.coroutines.end()) {
        s.log.Error("Coroutine does NOT exist! Key: " + std::string(key));
        return;
    }
    // Keep the routine alive through the event; the key may point into the erased entry.
    std::shared_ptr<NvxCoroutine> coroutine = std::move(it->second);
    coroutine->Stop();
    s.coroutines.erase(it);
    // The entry is already gone here, so a listener may start a new routine under the same key.
    s.coroutineFinished.raise(*coroutine, true);
    if (s.log.Shows(NuvixLog::DebugLevels::Debug))
        s.log.Debug("Coroutine is STOPPED! Key: " + coroutine->Key);
}

bool CoroutineController::IsCoroutineRunning(const platform::Routine& iEnumerator) {
    return IsCoroutineRunning(GenerateKey(iEnumerator));
}

bool CoroutineController::IsCoroutineRunning(std::string_view key) {
    auto& s = state();
    auto it = s.coroutines.find(key);
    // Being registered is not enough: the entry must also report that it is running.
    return it != s.coroutines.end() && it->second->Running();
}

void CoroutineController::OnCoroutineFinished(NvxCoroutine& nvxCoroutine, bool isStopped) {
    // The subscription serves one finish only, so it removes itself from inside its own call.
    nvxCoroutine.Finished.remove(nvxCoroutine.Finished.currentHandle());
    if (isStopped) return;  // the stop has already unregistered it and raised the event
    auto& s = state();
    auto it = s.coroutines.find(nvxCoroutine.Key);
    // The key may meanwhile belong to another routine; that one is not ours to remove.
    if (it == s.coroutines.end() || it->second.get() != &nvxCoroutine) {
        s.log.Error("Coroutine does NOT exist! Key: " + nvxCoroutine.Key);
        return;
    }
    // Takes over the registry's ownership, so the routine outlives the erase and is still valid
    // for the listeners.
    std::shared_ptr<NvxCoroutine> coroutine = std::move(it->second);
    s.coroutines.erase(it);
    s.coroutineFinished.raise(*coroutine, false);
}

// Builds "Class<function>". If Shop has two Open overloads, the first one seen gets "Shop<Open>"
// and the other, with the parameter list "(int)", gets "Shop<Open(int)>". Owners are not removed
// when a routine ends, so a function keeps its key. Stop and query calls also come through here
// and can claim the plain key.
std::string CoroutineController::GenerateKey(const platform::Routine& iEnumerator) {
    if (!iEnumerator.valid()) return {};
    const std::string_view declaringClass = iEnumerator.declaringClass();
    if (declaringClass.empty()) return {};
    const std::string_view parameters = iEnumerator.parameters();
    std::string key;
    key.reserve(declaringClass.size() + iEnumerator.functionName().size() + parameters.size() + 2);
    key += declaringClass;
    key += '<';
    key += iEnumerator.functionName();
    key += '>';
    // Overloads share a name: the first one met keeps the plain key, each other one
    // carries its parameter list, so no two routine functions share a key.
    auto& owners = state().keyOwners;
    auto owner = owners.find(key);
    if (owner == owners.end()) {
        owners.emplace(key, parameters);
    } else if (owner->second != parameters) {
        key.pop_back();
        key += parameters;
        key += '>';
    }
    return key;
}

// The action is taken by value so that it lives in the coroutine frame across the wait; a
// reference could dangle by the time it is called.
platform::Routine CoroutineController::Wait(float time, Action actionToInvoke) {
    SKYDIVE_ROUTINE;
    co_yield platform::Wait::seconds(time);
    actionToInvoke();
}

platform::Routine CoroutineController::WaitInRealtime(float time, Action actionToInvoke) {
    SKYDIVE_ROUTINE;
    co_yield platform::Wait::realSeconds(time);
    actionToInvoke();
}

void CoroutineController::DoAfterGivenTime(float time, Action actionToInvoke, CoroutineKey key,
                                           bool overrideIfExists, bool ignoreTimeScale) {
    platform::Routine routine = ignoreTimeScale ? WaitInRealtime(time, std::move(actionToInvoke))
                                                : Wait(time, std::move(actionToInvoke));
    // Without a key the delay goes straight to the worker, past the registry, so any number can
    // overlap. Under a generated key they would all share that of the wait function, and a second
    // delay would be refused while the first was pending. Such a delay raises no controller events
    // and cannot be stopped by key.
    if (!key.has_value()) {
        CoroutineWorker::Instance().startRoutine(std::move(routine));
        return;
    }
    StartCoroutine(std::move(routine), std::move(key), overrideIfExists, {});
}

// Waits for the length of one fixed step, 0.02 s by default, instead of hooking into the step
// itself. It never overrides: with a key that is still registered, the new action is dropped and
// an error logged.
void CoroutineController::DoAfterFixedUpdate(Action actionToInvoke, CoroutineKey key, bool ignoreTimeScale) {
    DoAfterGivenTime(platform::Time::fixedDeltaTime(), std::move(actionToInvoke), std::move(key), false,
                     ignoreTimeScale);
}

}  // namespace NuvixCoroutine
