/*
 * Turns the command line, an optional settings file and the environment into one checked
 * LaunchOptions, or into a help text or a single error message. CLI11 only splits the arguments
 * into RawOptions as text; Merger then converts and checks them one by one and stops at the first
 * problem. Where a value can come from several places, the command line comes first. Conditions
 * that do not prevent a run are collected as warnings instead. The small checkers return the
 * reason for a refusal, or nullopt when they find none, and the caller adds where the value came
 * from.
 */
#include "game/launch/launch_options.hpp"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>

#include <CLI/CLI.hpp>

#include "game/launch/text_input.hpp"
#include "platform/net/http_client.hpp"

namespace skydive {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kUsageLine = "Usage: skydive [OPTIONS]";

// Every option is taken as text and checked here, so the messages are ours
// and no value slips through a library's looser number parsing.
struct RawOptions {
    bool headless = false;
    // An optional keeps an option that was not given apart from one given as empty text:
    // --data-dir '' is refused, while leaving it out selects the default directory.
    std::optional<std::string> dataDir;
    std::optional<std::string> deviceId;
    std::optional<std::string> trackerUrl;
    std::optional<std::string> caFile;
    std::optional<std::string> gameId;
    std::optional<std::string> secretKeyFile;
    std::optional<std::string> appVersion;
    std::optional<std::string> seconds;
    bool debugLog = false;
    bool offline = false;
    std::optional<std::string> events;
    std::optional<std::string> settings;
    std::optional<std::string> levels;
    bool autopilot = false;
    std::vector<std::string> screenshotAt;
};

// CLI11 keeps references to the fields of raw and writes them during parse(), so raw must stay in
// place until parsing is over.
void declare(CLI::App& app, RawOptions& raw) {
    app.add_flag("--headless", raw.headless, "Run without a window on simulated time");
    app.add_option("--data-dir", raw.dataDir,
                   "Directory of the preference store and other per-install files "
                   "(default: $XDG_DATA_HOME/skydive or ~/.local/share/skydive)")
        ->type_name("DIR");
    app.add_option("--device-id", raw.deviceId,
                   "Device id a new data directory reports and keeps, instead of the machine's: up to " +
                       std::to_string(kMaxDeviceIdLength) +
                       " letters, digits, '.', '_' or '-' (a test or simulator playing as another device)")
        ->type_name("ID");
    app.add_option("--tracker-url", raw.trackerUrl,
                   "Tracker base URL: https, path ending in /tracker (default: " +
                       std::string(kDefaultTrackerUrl) + ")")
        ->type_name("URL");
    app.add_option("--ca-file", raw.caFile, "PEM file of CA certificates trusted for the tracker")
        ->type_name("PEM");
    app.add_option("--game-id", raw.gameId, "The game's id at the tracker (default: 1)")->type_name("N");
    app.add_option("--secret-key-file", raw.secretKeyFile,
                   "File whose first line is the tracker's secret key "
                   "(else the environment variable SKYDIVE_SECRET_KEY)")
        ->type_name("FILE");
    app.add_option("--app-version", raw.appVersion, "The application version (default: 1.0)")
        ->type_name("TEXT");
    app.add_option("--seconds", raw.seconds, "Stop after S seconds (simulated when headless)")
        ->type_name("S");
    app.add_flag("--debug-log", raw.debugLog, "Turn the client's debug logging on");
    app.add_flag("--offline", raw.offline, "Start with no internet reachability");
    app.add_option("--events", raw.events, "File of timed application events (\"SECONDS EVENT\" lines)")
        ->type_name("FILE");
    app.add_option("--settings", raw.settings, "JSON settings file; the command line overrides it")
        ->type_name("FILE");
    app.add_option("--levels", raw.levels,
                   "Stop after N levels; headless, only --autopilot or pointer events (--events) "
                   "win a level, so without them the run never ends by itself")
        ->type_name("N");
    app.add_flag("--autopilot", raw.autopilot, "Let the game steer the skydiver");
    // Both values land in one vector, the time at index 0 and the file at index 1.
    app.add_option("--screenshot-at", raw.screenshotAt,
                   "Save a PNG of the window at SECONDS (not --headless)")
        ->option_text("SECONDS FILE.png")
        ->expected(2);
}

std::string shown(std::string_view text) { return quoteForMessage(text, 200); }

// Uses the error_code overloads, so a failing lookup gives a reason and not an exception.
// Directories are tested on their own because on Linux opening one for reading can succeed. The
// text returned is meant to follow the path and a colon.
std::optional<std::string> readableFileProblem(const fs::path& path) {
    std::error_code ec;
    if (!fs::exists(path, ec)) return "no such file";
    if (fs::is_directory(path, ec)) return "is a directory";
    std::ifstream in(path, std::ios::binary);
    if (!in) return "cannot be read";
    return std::nullopt;
}

// The range is tested after the conversion to a whole number, so 65535 passes while 0 and 70000
// are refused. The text has no subject; trackerUrlProblem() puts "it " before it.
std::optional<std::string> portProblem(std::string_view port) {
    const std::optional<std::int32_t> value = parseInt32(port);
    if (!value || *value < 1 || *value > 65535) return "has a bad port " + shown(port);
    return std::nullopt;
}

// Checks what launch needs before anything else runs; the first problem wins.
class Merger {
public:
    // Keeps references only, so both arguments must outlive the object; parseLaunchOptions() uses
    // it within a single expression.
    Merger(const RawOptions& raw, const EnvironmentLookup& environment)
        : _raw(raw), _environment(environment) {}

    std::variant<LaunchOptions, LaunchError> run() {
        LaunchOptions options;
        options.headless = _raw.headless;
        options.debugLog = _raw.debugLog;
        options.offline = _raw.offline;
        options.autopilot = _raw.autopilot;

        // Loaded before any value is merged, because most of the blocks below fall back to it.
        // Without --settings it stays default constructed and supplies whatever its defaults are.
        SettingsFile settings;
        std::string settingsName;
        if (_raw.settings) {
            options.settingsFile = *_raw.settings;
            auto loaded = loadSettingsFile(options.settingsFile);
            if (auto* error = std::get_if<SettingsError>(&loaded)) return LaunchError{error->message};
            settings = std::move(std::get<SettingsFile>(loaded));
            settingsName = options.settingsFile.string();
        }
        // Names the origin of a bad value in messages, for example run.json: "caFile". It captures
        // settingsName by reference and is only called for values that came from the settings
        // file.
        const auto fromSettings = [&](std::string_view member) {
            return settingsName + ": \"" + std::string(member) + "\"";
        };
        options.gameSettings = settings.gameSettings;

        // Game id.
        if (_raw.gameId) {
            const std::optional<std::int32_t> id = parseInt32(*_raw.gameId);
            if (!id || *id < 1) {
                return fail("--game-id: expected a whole number from 1 to 2147483647, got " +
                            shown(*_raw.gameId));
            }
            options.gameId = *id;
        } else if (settings.gameId) {
            options.gameId = *settings.gameId;
        }

        // Tracker URL.
        std::string urlSource = "--tracker-url";
        // urlSource follows the choice made here, so that a refusal points to the option or the
        // settings member that has to be changed. The check below runs on whichever URL was
        // chosen, the default included.
        if (_raw.trackerUrl) {
            options.trackerUrl = *_raw.trackerUrl;
        } else if (settings.trackerUrl) {
            options.trackerUrl = *settings.trackerUrl;
            urlSource = fromSettings("trackerUrl");
        }
        if (const auto problem = trackerUrlProblem(options.trackerUrl)) {
            // A URL with user info may carry a password: do not echo it.
            const bool echo = options.trackerUrl.find('@') == std::string::npos;
            return fail(urlSource + ": " + (echo ? shown(options.trackerUrl) + " " : std::string()) +
                        "is not a tracker URL: " + *problem);
        }

        // CA file.
        std::string caSource = "--ca-file";
        if (_raw.caFile) {
            options.caFile = *_raw.caFile;
        } else if (settings.caFile) {
            options.caFile = *settings.caFile;
            caSource = fromSettings("caFile");
        }
        // An empty path from the settings file means no extra certificates and skips the checks.
        // An explicit --ca-file '' still enters them, and is refused as a file that does not
        // exist.
        if (!options.caFile.empty() || _raw.caFile) {
            if (const auto problem = readableFileProblem(options.caFile)) {
                return fail(caSource + ": " + options.caFile.string() + ": " + *problem);
            }
            // Trusting nothing extra would only show up later as a refused tracker.
            if (platform::HttpClient::certificatesInFile(options.caFile.string()) <= 0) {
                return fail(caSource + ": " + options.caFile.string() + ": holds no PEM certificate");
            }
        }

        // Application version.
        if (_raw.appVersion) {
            options.appVersion = *_raw.appVersion;
        } else if (settings.appVersion) {
            options.appVersion = *settings.appVersion;
        }
        // Control characters are refused, so a version with a line break in it fails. The cast
        // matters where char is signed: without it, bytes from 0x80 up would be negative, compare
        // below 0x20 and be refused too.
        if (options.appVersion.empty() ||
            std::any_of(options.appVersion.begin(), options.appVersion.end(),
                        [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; })) {
            return fail(std::string(_raw.appVersion ? "--app-version" : fromSettings("appVersion")) +
                        ": expected a version such as 1.0, got " + shown(options.appVersion));
        }

        // Data directory.
        if (_raw.dataDir) {
            if (_raw.dataDir->empty()) return fail("--data-dir: expected a directory, got ''");
            options.dataDir = *_raw.dataDir;
        } else if (const auto dir = defaultDataDir(_environment)) {
            options.dataDir = *dir;
        } else {
            return fail("no data directory: give --data-dir, or set XDG_DATA_HOME or HOME");
        }
        {
            // A directory that does not exist yet is accepted here; only an existing path of
            // another kind is an error.
            std::error_code ec;
            if (fs::exists(options.dataDir, ec) && !fs::is_directory(options.dataDir, ec)) {
                return fail("--data-dir: " + options.dataDir.string() + ": is not a directory");
            }
        }

        // Device id: it goes into every report, so only plain identifier characters.
        if (_raw.deviceId) {
            const std::string& id = *_raw.deviceId;
            // The ranges are spelled out so that the answer does not depend on the locale, as
            // std::isalnum would. all_of is true for an empty string, which is why the condition
            // below tests for emptiness separately.
            const bool plain = std::all_of(id.begin(), id.end(), [](char c) {
                return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '.' || c == '_' || c == '-';
            });
            if (id.empty() || id.size() > kMaxDeviceIdLength || !plain) {
                return fail("--device-id: expected 1 to " + std::to_string(kMaxDeviceIdLength) +
                            " letters, digits, '.', '_' or '-', got " + shown(id));
            }
            options.deviceId = id;
        }

        // Run length and the later game options.
        if (_raw.seconds) {
            const std::optional<double> s = parseDecimal(*_raw.seconds);
            // Zero is refused here, while --screenshot-at accepts 0 as a time.
            if (!s || *s <= 0.0) {
                return fail("--seconds: expected a positive number of seconds, such as 2.5, got " +
                            shown(*_raw.seconds));
            }
            options.seconds = *s;
        }
        if (_raw.levels) {
            const std::optional<std::int32_t> n = parseInt32(*_raw.levels);
            if (!n || *n < 1) {
                return fail("--levels: expected a whole number from 1 to 2147483647, got " +
                            shown(*_raw.levels));
            }
            options.levels = *n;
        }
        if (!_raw.screenshotAt.empty()) {
            // Headless nothing is drawn, so there would be no picture to save.
            if (options.headless)
                return fail("--screenshot-at needs the window; it cannot be used with --headless");
            // Guards the two index accesses below.
            if (_raw.screenshotAt.size() != 2)
                return fail("--screenshot-at: give it once, as SECONDS FILE.png");
            const std::optional<double> at = parseDecimal(_raw.screenshotAt[0]);
            if (!at || *at < 0.0) {
                return fail("--screenshot-at: expected a time in seconds >= 0, got " +
                            shown(_raw.screenshotAt[0]));
            }
            const fs::path file = _raw.screenshotAt[1];
            std::string extension = file.extension().string();
            // Lowering the case lets shot.PNG through. A file named just .png is refused, since
            // std::filesystem treats a name with only a leading dot as a stem without an
            // extension.
            std::transform(extension.begin(), extension.end(), extension.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
            if (extension != ".png" || file.stem().empty()) {
                return fail("--screenshot-at: the file must be a .png, got " + shown(file.string()));
            }
            std::error_code ec;
            // A bare file name has no parent path and refers to the working directory. It skips
            // this test, because is_directory() on an empty path would be false.
            if (file.has_parent_path() && !fs::is_directory(file.parent_path(), ec)) {
                return fail("--screenshot-at: " + file.parent_path().string() + ": no such directory");
            }
            options.screenshot = ScreenshotRequest{*at, file};
        }

        // Secret key.
        if (_raw.secretKeyFile) {
            // The order differs from the other options: the file given on the command line, then
            // the environment variable, then the file named in the settings. A file that is chosen
            // but cannot be used ends the launch; it does not fall through to the next source.
            // Having no key at all is only a warning.
            auto key = readSecretKeyFile(*_raw.secretKeyFile);
            if (auto* error = std::get_if<SecretKeyError>(&key))
                return fail("--secret-key-file: " + error->message);
            options.secretKey = std::move(std::get<SecretKey>(key));
        } else if (auto key = secretKeyFromEnvironmentValue(_environment(kSecretKeyVariable))) {
            options.secretKey = std::move(*key);
        } else if (settings.secretKeyFile) {
            auto fileKey = readSecretKeyFile(*settings.secretKeyFile);
            if (auto* error = std::get_if<SecretKeyError>(&fileKey)) {
                return fail(fromSettings("secretKeyFile") + ": " + error->message);
            }
            options.secretKey = std::move(std::get<SecretKey>(fileKey));
        } else {
            options.warnings.push_back(
                "no secret key given (--secret-key-file or SKYDIVE_SECRET_KEY): "
                "the tracker will refuse this client");
        }

        // Events last: the largest input, read only when the rest is sound.
        if (_raw.events) {
            options.eventsFile = *_raw.events;
            auto events = loadEventsFile(options.eventsFile);
            // The message already starts with the file's name and line, so no option name is put
            // before it.
            if (auto* error = std::get_if<EventsError>(&events)) return fail(error->message);
            options.events = std::move(std::get<std::vector<TimedEvent>>(events));
        }
        // A combination that may never end is reported but still allowed. An events file holding
        // only "10 quit" gets the warning too, because only a Press event counts as a way to win;
        // with no events file the list is empty and none_of is true.
        if (options.headless && options.levels && !options.autopilot &&
            std::none_of(options.events.begin(), options.events.end(),
                         [](const TimedEvent& e) { return e.kind == EventKind::Press; })) {
            options.warnings.push_back(
                "--levels " + std::to_string(*options.levels) +
                " --headless: without --autopilot or pointer events (--events) no level "
                "is won, so only --seconds, a quit event or a signal ends the run");
        }
        return options;
    }

private:
    static LaunchError fail(std::string message) { return LaunchError{std::move(message)}; }

    const RawOptions& _raw;
    const EnvironmentLookup& _environment;
};

}  // namespace

// Supplies the real process environment; the other overload takes the lookup as an argument, so a
// caller can replace it.
LaunchResult parseLaunchOptions(int argc, const char* const* argv) {
    return parseLaunchOptions(argc, argv, [](const char* name) { return std::getenv(name); });
}

LaunchResult parseLaunchOptions(int argc, const char* const* argv, const EnvironmentLookup& environment) {
    CLI::App app{"Skydive: a skydiving level game.", "skydive"};
    RawOptions raw;
    declare(app, raw);
    try {
        // CLI11 wants the program name first; give it one even for an empty argv.
        std::vector<std::string> args;
        // CLI11's vector overload takes the arguments in reverse order, without the program name,
        // and consumes them from the back. So --levels 3 is passed as "3", "--levels". With argc 0
        // or 1 the loop does not run and the list stays empty.
        for (int i = argc - 1; i >= 1; --i) args.emplace_back(argv[i]);
        app.parse(args);
    } catch (const CLI::CallForHelp&) {
        return LaunchHelp{app.help()};
    } catch (const CLI::ParseError& e) {
        return LaunchError{e.what()};
    }
    auto merged = Merger(raw, environment).run();
    if (auto* error = std::get_if<LaunchError>(&merged)) return std::move(*error);
    return std::move(std::get<LaunchOptions>(merged));
}

std::string usageErrorText(const LaunchError& error) {
    return "skydive: " + error.message + "\n" + std::string(kUsageLine) +
           "\nRun with --help for more information.\n";
}

// Takes the URL apart by hand, from the scheme through host and port to the path, and returns the
// first reason for refusal as a phrase that starts with "it" or "its". An empty URL passes the
// character test and is refused for its missing scheme.
std::optional<std::string> trackerUrlProblem(std::string_view url) {
    if (std::any_of(url.begin(), url.end(),
                    [](char c) { return static_cast<unsigned char>(c) <= 0x20 || c == 0x7f; })) {
        return "it contains white space or control characters";
    }
    const auto startsWithNoCase = [&](std::string_view prefix) {
        if (url.size() < prefix.size()) return false;
        for (std::size_t i = 0; i < prefix.size(); ++i) {
            if (std::tolower(static_cast<unsigned char>(url[i])) != prefix[i]) return false;
        }
        return true;
    };
    if (!startsWithNoCase("https://")) {
        if (startsWithNoCase("http://")) return "it must use https, not http";
        return "it must start with https://";
    }
    std::string_view rest = url.substr(8);
    const std::size_t authorityEnd = std::min(rest.find_first_of("/?#"), rest.size());
    const std::string_view authority = rest.substr(0, authorityEnd);
    const std::string_view tail = rest.substr(authorityEnd);
    if (authority.find('@') != std::string_view::npos) return "it must not carry user info";
    std::string_view host = authority;
    // An IPv6 address contains colons itself, so the port is looked for only after the closing
    // bracket: [::1]:8443 gives the host [::1] and the port text 8443. A bare [] has size 2 and
    // counts as no host.
    if (!authority.empty() && authority.front() == '[') {
        const std::size_t close = authority.find(']');
        if (close == std::string_view::npos) return "its IPv6 host has no closing ']'";
        host = authority.substr(0, close + 1);
        const std::string_view after = authority.substr(close + 1);
        if (!after.empty()) {
            if (after.front() != ':') return "it has text after the IPv6 host";
            if (auto problem = portProblem(after.substr(1))) return "it " + *problem;
        }
        if (host.size() == 2) return "it has no host";
    } else if (const std::size_t colon = authority.rfind(':'); colon != std::string_view::npos) {
        host = authority.substr(0, colon);
        if (auto problem = portProblem(authority.substr(colon + 1))) return "it " + *problem;
    }
    if (host.empty()) return "it has no host";
    // Must come before the path test: a tail like /x?/tracker ends in the right text although its
    // path does not. The path test itself accepts a prefix, as in /api/tracker, but not a trailing
    // slash.
    if (tail.find_first_of("?#") != std::string_view::npos) return "it must not have a query or fragment";
    if (!tail.ends_with("/tracker")) return "its path must end in \"/tracker\"";
    return std::nullopt;
}

// An unset, empty or relative XDG_DATA_HOME falls through to HOME. The pointer is tested before it
// is read, since the lookup may return null. With neither variable usable the result is nullopt,
// and the launch then fails unless --data-dir was given.
std::optional<fs::path> defaultDataDir(const EnvironmentLookup& environment) {
    // XDG asks for relative values to be ignored.
    if (const char* xdg = environment("XDG_DATA_HOME"); xdg && *xdg && fs::path(xdg).is_absolute()) {
        return fs::path(xdg) / "skydive";
    }
    if (const char* home = environment("HOME"); home && *home) {
        return fs::path(home) / ".local" / "share" / "skydive";
    }
    return std::nullopt;
}

}  // namespace skydive
