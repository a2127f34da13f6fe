#pragma once
// One process-wide answer to "is there a network connection?", derived from
// the reachability the operating system reports (no server is probed), read
// at Initialize and then polled once per second of real time.

#include <functional>

#include "platform/app/network_reachability.hpp"
#include "platform/core/event.hpp"
#include "platform/routines/routine.hpp"

namespace NuvixUtils {

class InternetConnectionController {
public:
    // Raised with the new answer, only when it changes.
    static platform::Event<bool>& StatusChanged();

    static bool HasConnection();
    static void SetHasConnection(bool hasConnection);
    // Stores a new reachability and updates the answer from it.
    static void SetInternetReachability(platform::NetworkReachability reachability);

    // Once per process: read the reachability now, then start the poll.
    static void Initialize();
    static bool IsInitialized();

    // Runs the action now when connected, else once at the next StatusChanged(true).
    static void DoAfterConnectionAvailable(std::function<void()> action);

private:
    static platform::Routine CheckInternetConnectionRoutine();
};

}  // namespace NuvixUtils
