#pragma once

#include <cstdint>

namespace NuvixGM {

// The user's answer to the advertising-tracking prompt. The prompt exists
// only on iOS; elsewhere the status is NotNecessary.
enum class IDFAAuthorizationStatus : std::int32_t {
    NotNecessary = -1,
    NotDetermined = 0,
    Restricted = 1,
    Denied = 2,
    Authorized = 3,
};

}  // namespace NuvixGM
