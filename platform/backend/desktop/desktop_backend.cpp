// The desktop's answers to the small calls of the back end; the window, sound and
// transports have files of their own beside this one.
#include "platform/backend/backend.hpp"

#include <SDL.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sys/utsname.h>

#include <chrono>
#include <thread>
#include <utility>

#include "platform/app/system_language.hpp"
#include "platform/backend/desktop/window.hpp"
#include "platform/core/console.hpp"

namespace platform::backend {

std::unique_ptr<Surface> openSurface(const WindowSettings& settings) { return Window::open(settings); }

void* glProcAddress(const char* name) { return SDL_GL_GetProcAddress(name); }

KernelName kernelName() {
    utsname names{};
    if (uname(&names) != 0) return {};
    // The fields are char arrays inside the local struct; the returned strings copy them.
    return {names.sysname, names.release};
}

std::string messagesLocale() { return messagesLocaleFromEnvironment(); }

std::string sha256Hex(std::string_view data) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(data.data(), data.size(), digest, &length, EVP_sha256(), nullptr) != 1) {
        Console::error("Device: SHA-256 failed");
        return {};
    }
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(length * 2);
    for (unsigned int i = 0; i < length; ++i) {
        // The high half of the byte comes first: 0x3a gives "3" then "a", so the 32-byte digest
        // becomes 64 characters.
        hex += kDigits[digest[i] >> 4];
        hex += kDigits[digest[i] & 0x0f];
    }
    return hex;
}

bool randomBytes(unsigned char* out, std::size_t count) {
    // RAND_bytes returns 1 only on success, so its other results all become false. The count must
    // fit in an int.
    return RAND_bytes(out, static_cast<int>(count)) == 1;
}

double monotonicSeconds() {
    using namespace std::chrono;
    // steady_clock ignores changes to the system's date and time, so differences stay valid across
    // them.
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

void waitUntil(double seconds) {
    const double now = monotonicSeconds();
    // A time already past returns without sleeping. sleep_for may overrun, so the thread can wake
    // slightly late.
    if (seconds > now) std::this_thread::sleep_for(std::chrono::duration<double>(seconds - now));
}

void runFrames(std::function<bool()> frame, std::function<void()> done) {
    // The work happens in the loop condition: frame runs at least once, and its first false leads
    // straight to done on the same thread.
    while (frame()) {}
    done();
}

}  // namespace platform::backend
