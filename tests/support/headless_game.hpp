#pragma once
// The skydive binary as the integration tests run it: headless, on its
// autopilot, against a tracker on 127.0.0.1, its key read from a file and
// never from the environment. Header-only: the binary's place comes from the
// suite's SKYDIVE_BINARY_DIR.

#include <sys/wait.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/child_process.hpp"

namespace testsupport {

struct HeadlessGame {
    std::filesystem::path dataDir;
    std::string trackerUrl;
    std::filesystem::path caFile;
    std::int32_t gameId = 0;
    std::filesystem::path keyFile;
    int levels = 0;     // 0: as many as the time allows
    int seconds = 600;  // the run ends by itself after this
    bool debugLog = false;
    std::string deviceId;                  // "": the machine's
    std::vector<std::string> moreOptions;  // e.g. --settings FILE, --events FILE

    // The binary and its arguments.
    std::vector<std::string> commandLine() const {
        std::vector<std::string> args = {SKYDIVE_BINARY_DIR "/game/skydive", "--headless", "--autopilot"};
        if (debugLog) args.emplace_back("--debug-log");
        if (!deviceId.empty()) args.insert(args.end(), {"--device-id", deviceId});
        if (levels > 0) args.insert(args.end(), {"--levels", std::to_string(levels)});
        args.insert(args.end(), {"--seconds", std::to_string(seconds), "--data-dir", dataDir.string(),
                                 "--tracker-url", trackerUrl, "--ca-file", caFile.string(), "--game-id",
                                 std::to_string(gameId), "--secret-key-file", keyFile.string()});
        args.insert(args.end(), moreOptions.begin(), moreOptions.end());
        return args;
    }
};

// Output (stdout and stderr) in one file, the key variable left out of the
// environment so that only the key file counts.
inline SpawnOptions withoutKeyVariable(const std::filesystem::path& output) {
    SpawnOptions options;
    options.output = output;
    options.unsetEnvironment = {"SKYDIVE_SECRET_KEY"};
    return options;
}

// Runs the game to its end; its wait status, or -1 when it could not start.
inline int runToEnd(const HeadlessGame& game, const std::filesystem::path& output) {
    const pid_t pid = spawnProcess(game.commandLine(), withoutKeyVariable(output));
    if (pid < 0) return -1;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    return status;
}

}  // namespace testsupport
