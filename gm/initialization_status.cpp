/*
 * Gives each status its name as a string literal, which the caller must not free. A number outside
 * the enumeration, such as 4, matches no case and comes out as "Unknown".
 */
#include "gm/initialization_status.hpp"

namespace NuvixGM {

const char* ToString(InitializationStatus status) {
    switch (status) {
    case InitializationStatus::Failed:
        return "Failed";
    case InitializationStatus::NotStarted:
        return "NotStarted";
    case InitializationStatus::Initializing:
        return "Initializing";
    case InitializationStatus::RetryingToSolveConnectionProblems:
        return "RetryingToSolveConnectionProblems";
    case InitializationStatus::WaitingToConnectInternet:
        return "WaitingToConnectInternet";
    case InitializationStatus::Initialized:
        return "Initialized";
    }
    return "Unknown";
}

}  // namespace NuvixGM
