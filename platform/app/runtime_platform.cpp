/*
 * Maps a platform value to the spelling of its enumerator through one switch.
 */
#include "platform/app/runtime_platform.hpp"

namespace platform {

const char* toString(RuntimePlatform platform) {
    // Has no default case, so a compiler that checks switches can point out an enumerator added
    // without a name.
    switch (platform) {
    case RuntimePlatform::OSXEditor:
        return "OSXEditor";
    case RuntimePlatform::OSXPlayer:
        return "OSXPlayer";
    case RuntimePlatform::WindowsPlayer:
        return "WindowsPlayer";
    case RuntimePlatform::WindowsEditor:
        return "WindowsEditor";
    case RuntimePlatform::IPhonePlayer:
        return "IPhonePlayer";
    case RuntimePlatform::Android:
        return "Android";
    case RuntimePlatform::LinuxPlayer:
        return "LinuxPlayer";
    case RuntimePlatform::LinuxEditor:
        return "LinuxEditor";
    case RuntimePlatform::WebGLPlayer:
        return "WebGLPlayer";
    }
    // Reached by a number cast to the enum that matches no enumerator.
    return "Unknown";
}

}  // namespace platform
