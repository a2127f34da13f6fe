/*
 * Starts programs with fork and execve and later signals and reaps them by pid. The parent
 * prepares arguments, environment and output path; the forked child connects its standard streams,
 * gives up root if asked and becomes the program. ChildProcess holds one such pid and sets it to
 * -1 once the child is reaped, so the number is not used again.
 */
#include "tests/support/child_process.hpp"

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

extern char** environ;

namespace testsupport {

namespace {

constexpr uid_t kNobody = 65534;
constexpr gid_t kNogroup = 65534;

bool unset(const char* entry, const std::vector<std::string>& names) {
    for (const std::string& name : names) {
        // The '=' must follow directly: the name PATH matches "PATH=/bin" but not "PATHX=1".
        if (std::strncmp(entry, name.c_str(), name.size()) == 0 && entry[name.size()] == '=') return true;
    }
    return false;
}

}  // namespace

pid_t spawnProcess(const std::vector<std::string>& args, const SpawnOptions& options) {
    // Everything the child needs is built here: after fork only async-signal-safe calls.
    std::vector<char*> argv;
    // The pointers borrow the strings of `args`; execve does not write through them.
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        if (!unset(*entry, options.unsetEnvironment)) envp.push_back(*entry);
    }
    envp.push_back(nullptr);
    const std::string output = options.output.empty() ? "/dev/null" : options.output.string();
    const int flags = O_WRONLY | O_CREAT | (options.appendOutput ? O_APPEND : O_TRUNC);

    const pid_t pid = ::fork();
    // Returns in the parent with the child's pid, or with -1 when fork failed. Only the child,
    // which gets 0, goes on, and it leaves through execve or _exit.
    if (pid != 0) return pid;
    const int in = ::open("/dev/null", O_RDONLY);
    // Opened before the change of user, so the file is created with the caller's rights.
    const int out = ::open(output.c_str(), flags, 0600);
    if (in < 0 || out < 0 || ::dup2(in, STDIN_FILENO) < 0 || ::dup2(out, STDOUT_FILENO) < 0 ||
        ::dup2(out, STDERR_FILENO) < 0) {
        ::_exit(126);
    }
    // The groups go first and the user last, because without root the process may no longer change
    // its groups.
    if (options.unprivileged && ::geteuid() == 0 &&
        (::setgroups(0, nullptr) != 0 || ::setgid(kNogroup) != 0 || ::setuid(kNobody) != 0)) {
        ::_exit(126);
    }
    // After the change of user, which clears it.
    if (options.parentDeathSignal != 0) ::prctl(PR_SET_PDEATHSIG, options.parentDeathSignal);
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
}

ChildProcess::ChildProcess(const std::vector<std::string>& args, const std::filesystem::path& output) {
    SpawnOptions options;
    options.output = output;
    options.parentDeathSignal = SIGKILL;
    _pid = spawnProcess(args, options);
}

bool ChildProcess::running() {
    int status = 0;
    // With WNOHANG waitpid gives 0 while the child still runs, so the pid is kept until it has
    // ended.
    if (_pid > 0 && ::waitpid(_pid, &status, WNOHANG) == _pid) _pid = -1;
    return _pid > 0;
}

void ChildProcess::stop(int signal) {
    // Makes a second stop() do nothing, such as the destructor's after an explicit one.
    if (_pid <= 0) return;
    ::kill(_pid, signal);
    int status = 0;
    ::waitpid(_pid, &status, 0);
    _pid = -1;
}

}  // namespace testsupport
