#pragma once
// An X display for window tests: the one in DISPLAY when set (for example
// under scripts/with-display.sh), otherwise a private Xvfb started for this
// test process and stopped when it exits. When neither can be had, tests
// skip with the reason.

#include <SDL.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace testsupport {

class Display {
public:
    // Empty when a display is ready; otherwise why there is none.
    static const std::string& ensure() {
        static Display display;
#if defined(__SANITIZE_ADDRESS__)
        static const bool kept = (display._problem.empty() && (keepGlDriverLoaded(), true));
        (void)kept;
#endif
        return display._problem;
    }

    ~Display() {
        if (_server > 0) {
            kill(_server, SIGTERM);
            waitpid(_server, nullptr, 0);
        }
    }

private:
    Display() {
        if (const char* d = std::getenv("DISPLAY"); d && *d) return;
        if (!onPath("Xvfb")) {
            _problem =
                "no display: DISPLAY is unset and Xvfb is not installed (apt-get install xvfb xauth, "
                "or run the tests under scripts/with-display.sh)";
            return;
        }
        const std::string number = startServer();
        if (number.empty()) {
            _problem = "no display: Xvfb did not start";
            return;
        }
        setenv("DISPLAY", (":" + number).c_str(), 1);
    }

#if defined(__SANITIZE_ADDRESS__)
public:
    // Mesa unloads its driver when the display closes, and what the driver
    // still holds then looks leaked from code the leak checker can no longer
    // name (so no suppression can match it). Keeping the driver loaded for the
    // life of the process keeps those allocations reachable.
    static void keepGlDriverLoaded() {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return;
        SDL_Window* w = SDL_CreateWindow("", 0, 0, 8, 8, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        SDL_GLContext c = w ? SDL_GL_CreateContext(w) : nullptr;
        dl_iterate_phdr(
            [](dl_phdr_info* info, std::size_t, void*) {
                if (info->dlpi_name && std::strstr(info->dlpi_name, "_dri.so")) {
                    dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
                }
                return 0;
            },
            nullptr);
        if (c) SDL_GL_DeleteContext(c);
        if (w) SDL_DestroyWindow(w);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }

private:
#endif

    std::string startServer() { return startXvfb("1080x1920x24", _server); }

public:
    // Starts Xvfb with one screen of `screen` ("WxHxD") on the lowest free
    // display; its number once it accepts clients (the server's id in
    // `started`), or empty.
    static std::string startXvfb(const char* screen, pid_t& started) {
        int fds[2];
        if (pipe(fds) != 0) return {};
        const pid_t server = fork();
        if (server == 0) {
            // The server ends with this process, even one that crashes; and it
            // must not hold the test's output open (ctest waits for it to close).
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            close(fds[0]);
            const std::string fd = std::to_string(fds[1]);
            const int devnull = open("/dev/null", O_RDWR);
            if (devnull >= 0) {
                dup2(devnull, STDIN_FILENO);
                dup2(devnull, STDOUT_FILENO);
                dup2(devnull, STDERR_FILENO);
            }
            // -noreset: by default the server resets whenever its last client
            // leaves, and a window opened during the reset finds no display.
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen, "-noreset", "-nolisten",
                   "tcp", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        std::string number;
        pollfd p{fds[0], POLLIN, 0};
        // Xvfb writes its display number once it accepts clients.
        while (server > 0 && poll(&p, 1, 15000) > 0) {
            char c;
            if (read(fds[0], &c, 1) != 1 || c == '\n') break;
            number += c;
        }
        close(fds[0]);
        if (server > 0 && number.empty()) {
            kill(server, SIGTERM);
            waitpid(server, nullptr, 0);
        }
        if (!number.empty()) started = server;
        return number;
    }

    static bool onPath(const char* program) {
        const char* path = std::getenv("PATH");
        std::string dirs = path ? path : "/usr/bin:/bin";
        std::size_t start = 0;
        while (start <= dirs.size()) {
            const std::size_t end = std::min(dirs.find(':', start), dirs.size());
            const std::string candidate = dirs.substr(start, end - start) + "/" + program;
            if (access(candidate.c_str(), X_OK) == 0) return true;
            start = end + 1;
        }
        return false;
    }

private:
    pid_t _server = -1;
    std::string _problem;
};

// A display of its own of a given size for one test (a landscape monitor, say),
// set as DISPLAY while it lives; the one before comes back at the end.
class ScreenOfSize {
public:
    ScreenOfSize(int width, int height) {
        if (const char* d = std::getenv("DISPLAY")) _previous = d;
        const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
        const std::string number = Display::startXvfb(screen.c_str(), _server);
        if (number.empty()) {
            _problem = "no Xvfb of " + screen + " (apt-get install xvfb xauth)";
            return;
        }
        setenv("DISPLAY", (":" + number).c_str(), 1);
#if defined(__SANITIZE_ADDRESS__)
        Display::keepGlDriverLoaded();  // as Display does, so the leak checker can name Mesa's blocks
#endif
    }
    ~ScreenOfSize() {
        if (_server > 0) {
            kill(_server, SIGTERM);
            waitpid(_server, nullptr, 0);
        }
        if (_previous.empty()) {
            unsetenv("DISPLAY");
        } else {
            setenv("DISPLAY", _previous.c_str(), 1);
        }
    }
    ScreenOfSize(const ScreenOfSize&) = delete;
    ScreenOfSize& operator=(const ScreenOfSize&) = delete;
    // Empty when the display is up; otherwise why not.
    const std::string& problem() const { return _problem; }

private:
    pid_t _server = -1;
    std::string _previous;
    std::string _problem;
};

}  // namespace testsupport

// Skips the calling test when no display can be had.
#define SKIP_WITHOUT_DISPLAY()                                                       \
    do {                                                                             \
        if (const std::string& why = testsupport::Display::ensure(); !why.empty()) { \
            GTEST_SKIP() << why;                                                     \
        }                                                                            \
    } while (false)
