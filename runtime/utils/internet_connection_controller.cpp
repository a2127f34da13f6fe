/*
 * Turns the reachability the platform reports into a yes/no connection state and tells listeners
 * when it flips. Initialize and the polling routine feed SetInternetReachability, which passes its
 * verdict to SetHasConnection, and that raises the event. The state lives in a service of the
 * current engine and begins as not connected, so an offline start raises nothing.
 */
#include "runtime/utils/internet_connection_controller.hpp"

#include <utility>

#include "platform/app/application.hpp"
#include "platform/engine/engine.hpp"
#include "runtime/routines/coroutine_controller.hpp"

namespace NuvixUtils {
namespace {

struct ConnectionState {
    platform::Event<bool> statusChanged;
    bool hasConnection = false;
    platform::NetworkReachability internetReachability = platform::NetworkReachability::NotReachable;
    bool isInitialized = false;
};

ConnectionState& state() { return platform::Engine::current().service<ConnectionState>(); }

}  // namespace

platform::Event<bool>& InternetConnectionController::StatusChanged() { return state().statusChanged; }

bool InternetConnectionController::HasConnection() { return state().hasConnection; }

void InternetConnectionController::SetHasConnection(bool hasConnection) {
    auto& s = state();
    if (s.hasConnection == hasConnection) return;
    s.hasConnection = hasConnection;
    s.statusChanged.raise(hasConnection);
}

void InternetConnectionController::SetInternetReachability(platform::NetworkReachability reachability) {
    auto& s = state();
    // An unchanged reading leaves the answer alone, so a value set through SetHasConnection stays
    // until the reachability itself changes.
    if (s.internetReachability == reachability) return;
    s.internetReachability = reachability;
    SetHasConnection(reachability != platform::NetworkReachability::NotReachable);
}

void InternetConnectionController::Initialize() {
    auto& s = state();
    if (s.isInitialized) return;
    // Set first, so a listener calling Initialize during the first read starts no second poll.
    s.isInitialized = true;
    SetInternetReachability(platform::Application::internetReachability());
    NuvixCoroutine::CoroutineController::StartCoroutine(CheckInternetConnectionRoutine());
}

bool InternetConnectionController::IsInitialized() { return state().isInitialized; }

void InternetConnectionController::DoAfterConnectionAvailable(std::function<void()> action) {
    if (!action) return;
    if (HasConnection()) {
        action();
        return;
    }
    StatusChanged().add([action = std::move(action)](bool connected) {
        // A change to false keeps the handler subscribed for the next true.
        if (!connected) return;
        action();
        auto& changed = StatusChanged();
        changed.remove(changed.currentHandle());
    });
}

platform::Routine InternetConnectionController::CheckInternetConnectionRoutine() {
    SKYDIVE_ROUTINE;
    for (;;) {
        // The first pass repeats Initialize's read, a no-op unless the reachability changed in
        // between.
        SetInternetReachability(platform::Application::internetReachability());
        co_yield platform::Wait::realSeconds(1.0f);
    }
}

}  // namespace NuvixUtils
