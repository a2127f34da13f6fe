#pragma once
// The skydive executable's command line, merged with its settings file, the
// secret key and the events file into one checked set of options. Parsing
// runs nothing: a test can check every case, and main() only acts on the result.
//
// Order of precedence: command line, then the settings file, then the shipped
// defaults. The secret key: --secret-key-file, then SKYDIVE_SECRET_KEY, then
// the settings file's "secretKeyFile".

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "game/launch/events_file.hpp"
#include "game/launch/secret_key.hpp"
#include "game/launch/settings_file.hpp"

namespace skydive {

inline constexpr double kDefaultRunSeconds = 3.0;      // until the game decides when to stop
inline constexpr std::size_t kMaxDeviceIdLength = 64;  // a SHA-256 in hex, as the machine's id

struct ScreenshotRequest {
    double seconds = 0.0;  // simulated seconds since start
    std::filesystem::path file;
};

struct LaunchOptions {
    bool headless = false;
    std::filesystem::path dataDir;  // preference store and other per-install files
    // The device a fresh data directory reports (and keeps) as its own; empty: the machine's.
    // Lets tests and simulators on one machine be different players.
    std::string deviceId;
    std::int32_t gameId = kDefaultGameId;
    std::string trackerUrl{kDefaultTrackerUrl};
    std::filesystem::path caFile;  // empty: the system's trusted CAs alone
    SecretKey secretKey;           // empty: none given (the tracker will refuse the client)
    std::string appVersion{kDefaultAppVersion};
    LaunchGameSettings gameSettings;
    std::optional<double> seconds;  // stop after this much simulated time
    bool debugLog = false;
    bool offline = false;  // start with no internet reachability
    std::filesystem::path eventsFile;
    std::vector<TimedEvent> events;  // from eventsFile, in time order
    std::filesystem::path settingsFile;
    std::optional<std::int32_t> levels;  // levels to play before stopping
    bool autopilot = false;
    std::optional<ScreenshotRequest> screenshot;
    // Things worth telling the player that do not stop the launch; never hold the key.
    std::vector<std::string> warnings;
};

// --help: the usage text, exit status 0.
struct LaunchHelp {
    std::string text;
};

// A wrong option, value or file: exit status 2 before anything runs.
struct LaunchError {
    static constexpr int kExitStatus = 2;
    std::string message;
};

using LaunchResult = std::variant<LaunchOptions, LaunchHelp, LaunchError>;

// Reads one environment variable; nullptr when unset.
using EnvironmentLookup = std::function<const char*(const char* name)>;

LaunchResult parseLaunchOptions(int argc, const char* const* argv);
LaunchResult parseLaunchOptions(int argc, const char* const* argv, const EnvironmentLookup& environment);

// What to print on stderr for an error: the reason and how to get the usage.
std::string usageErrorText(const LaunchError& error);

// Why url cannot be the tracker base URL (an https URL whose path ends in
// "/tracker", without query or fragment); nothing when it can.
std::optional<std::string> trackerUrlProblem(std::string_view url);

// $XDG_DATA_HOME/skydive, else ~/.local/share/skydive; nothing without either.
std::optional<std::filesystem::path> defaultDataDir(const EnvironmentLookup& environment);

}  // namespace skydive
