#pragma once

namespace platform {

// The platform the application runs on. Client code branches on Android,
// IPhonePlayer and WindowsEditor; this desktop build reports LinuxPlayer.
enum class RuntimePlatform {
    OSXEditor,
    OSXPlayer,
    WindowsPlayer,
    WindowsEditor,
    IPhonePlayer,
    Android,
    LinuxPlayer,
    LinuxEditor,
    WebGLPlayer,
};

const char* toString(RuntimePlatform platform);

}  // namespace platform
