#pragma once

#include <cstdint>

namespace NuvixGM {

// Where the handshake with the tracker stands. There is no 4.
enum class InitializationStatus : std::int32_t {
    Failed = -1,
    NotStarted = 0,
    Initializing = 1,
    RetryingToSolveConnectionProblems = 2,
    WaitingToConnectInternet = 3,
    Initialized = 5,
};

const char* ToString(InitializationStatus status);

}  // namespace NuvixGM
