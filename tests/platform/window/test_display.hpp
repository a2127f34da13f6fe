#pragma once
// An X display for window tests: the one in DISPLAY when set (for example
// under scripts/with-display.sh), otherwise a private Xvfb started for this
// test process and stopped when it exits. When neither can be had, tests
// skip with the reason.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace window_test {

class Display {
public:
    // Empty when a display is ready; otherwise why there is none.
    static const std::string& ensure() {
        static Display display;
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
            _problem = "no display: DISPLAY is unset and Xvfb is not installed (apt-get install xvfb xauth, "
                       "or run the tests under scripts/with-display.sh)";
            return;
        }
        int fds[2];
        if (pipe(fds) != 0) {
            _problem = "no display: cannot make a pipe for Xvfb";
            return;
        }
        _server = fork();
        if (_server == 0) {
            close(fds[0]);
            const std::string fd = std::to_string(fds[1]);
            const int devnull = open("/dev/null", O_WRONLY);
            if (devnull >= 0) dup2(devnull, STDERR_FILENO);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1080x1920x24", "-nolisten", "tcp",
                   static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        std::string number;
        pollfd p{fds[0], POLLIN, 0};
        // Xvfb writes its display number once it accepts clients.
        while (poll(&p, 1, 15000) > 0) {
            char c;
            if (read(fds[0], &c, 1) != 1 || c == '\n') break;
            number += c;
        }
        close(fds[0]);
        if (_server < 0 || number.empty()) {
            _problem = "no display: Xvfb did not start";
            return;
        }
        setenv("DISPLAY", (":" + number).c_str(), 1);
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

    pid_t _server = -1;
    std::string _problem;
};

}  // namespace window_test

// Skips the calling test when no display can be had.
#define SKIP_WITHOUT_DISPLAY()                                                         \
    do {                                                                               \
        if (const std::string& why = window_test::Display::ensure(); !why.empty()) {   \
            GTEST_SKIP() << why;                                                       \
        }                                                                              \
    } while (false)
