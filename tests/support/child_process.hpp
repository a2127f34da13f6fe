#pragma once
// Programs a test starts (the game, the tracker, PostgreSQL, HAProxy) as child
// processes, ended by their pid.

#include <sys/types.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

namespace testsupport {

struct SpawnOptions {
    // Where stdout and stderr go; /dev/null when empty. Stdin is always /dev/null.
    std::filesystem::path output;
    bool appendOutput = false;  // instead of starting the file afresh
    // Variables of our environment the child does not inherit (names only).
    std::vector<std::string> unsetEnvironment;
    // Sent to the child when the thread that started it ends, so that a crashed
    // test leaves nothing running; 0 for none.
    int parentDeathSignal = 0;
    // Run as nobody when we are root (PostgreSQL refuses root).
    bool unprivileged = false;
};

// Starts args[0] (a path) with the other arguments; -1 when it cannot be started.
pid_t spawnProcess(const std::vector<std::string>& args, const SpawnOptions& options = {});

// A child that ends with its owner: signalled (SIGTERM) and reaped on destruction,
// killed (SIGKILL) when the starting thread dies first.
class ChildProcess {
public:
    explicit ChildProcess(const std::vector<std::string>& args, const std::filesystem::path& output = {});
    ~ChildProcess() { stop(); }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return _pid; }
    // False once it has ended (it is reaped then).
    bool running();
    // Sends `signal` and reaps it.
    void stop(int signal = SIGTERM);

private:
    pid_t _pid = -1;
};

}  // namespace testsupport
