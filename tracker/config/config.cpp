/*
 * Loads the tracker's JSON config and the secret key files it names, and supplies the defaults for
 * a game. loadConfigFile passes the text and the config's directory to parseConfig, which runs
 * parseGame on each entry; that starts from defaultGame, overlays the keys present and reads the
 * key file. Errors travel one way throughout: fail stores the reason, if the caller wants one, and
 * the function gives up at the first fault. Unknown keys are faults too, except inside "settings",
 * whose contents are not checked.
 */
#include "tracker/config/config.hpp"

#include "tracker/transport/wiping_allocator.hpp"

#include <openssl/rand.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <fstream>
#include <limits>
#include <sstream>
#include <utility>

namespace tracker {

using nlohmann::ordered_json;

namespace {
// A key file is one short line; anything longer than this is not read further.
constexpr std::size_t kMaxSecretKeyFileBytes = 64 * 1024;
}  // namespace

// Linear search; a parsed config holds at most one match, since parseConfig refuses a second game
// with the same id. The pointer refers to the element in `games`, so it is good only while that
// element stays in place.
const GameConfig* TrackerConfig::findGame(std::int32_t gameId) const {
    for (const GameConfig& game : games) {
        if (game.gameId == gameId) {
            return &game;
        }
    }
    return nullptr;
}

// as_const picks the const overload; without it this would call itself without end. Casting const
// away is allowed because the object is not const here.
GameConfig* TrackerConfig::findGame(std::int32_t gameId) {
    return const_cast<GameConfig*>(std::as_const(*this).findGame(gameId));
}

// addNewGame writes these into new entries, so each key here must also be known to
// validateGameSettings with the same type, or the next load would refuse the file.
ordered_json defaultGameSettings() {
    return ordered_json{
        {"minClientVersion", 1.0},     {"appStoreId", ""},
        {"trackProgress", true},       {"pushEnabled", false},
        {"liveTuneEnabled", true},     {"subscriptionEnabled", false},
        {"leaderboardEnabled", false}, {"legacyMarketingEnabled", true},
    };
}

// Serves both as the start value of a parsed game and as what addNewGame writes. An entry's own
// "settings" replace this object whole.
ordered_json defaultRemoteSettings() {
    return ordered_json{
        {"idfaAuthenticationOnInitialize", true}, {"idfaAuthorizationInterval", 3},
        {"idfaAuthorizationInitialThreshold", 1}, {"idfaAuthorizationEnabled", true},
        {"idfaAuthorizationWithCustomUi", false},
    };
}

// Sets no quality or A/B value; those stay as GameConfig makes them.
GameConfig defaultGame(std::int32_t gameId, SecretKey secretKey) {
    GameConfig game;
    game.gameId = gameId;
    game.secretKey = secretKey;
    game.gameSettings = defaultGameSettings();
    game.remoteSettings = defaultRemoteSettings();
    return game;
}

namespace {

bool fail(std::string* error, std::string why) {
    if (error != nullptr) {
        *error = std::move(why);
    }
    return false;
}

// Takes whole numbers only: 3.0 is a JSON float and gives nullopt. The range is checked on 64
// bits, so 2147483648, one past the top, is refused rather than cut down by the cast.
std::optional<std::int32_t> asInt32(const ordered_json& value) {
    if (!value.is_number_integer()) {
        return std::nullopt;
    }
    const auto v = value.get<std::int64_t>();
    if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max()) {
        return std::nullopt;
    }
    return static_cast<std::int32_t>(v);
}

// Fills `game` from one entry. On false `game` may be half filled, so the caller must drop it.
// Keys may come in any order, which is why the checks for a missing id and for the A/B pair wait
// until the loop is done.
bool parseGame(const ordered_json& entry, const std::filesystem::path& baseDir, GameConfig& game,
               std::string* error) {
    if (!entry.is_object()) {
        return fail(error, "each entry of \"games\" must be an object");
    }
    game = defaultGame(0);
    bool haveId = false;
    for (const auto& [key, value] : entry.items()) {
        if (key == "gameId") {
            const auto id = asInt32(value);
            if (!id || *id == 0) {
                return fail(error, "\"gameId\" must be a non-zero 32-bit integer");
            }
            game.gameId = *id;
            haveId = true;
        } else if (key == "secretKeyFile") {
            if (!value.is_string()) {
                return fail(error, "\"secretKeyFile\" must be a string");
            }
            std::filesystem::path path = value.get<std::string>();
            // Relative to the config, not to the working directory: `game-7.key` named in
            // `conf/tracker.json` is `conf/game-7.key`.
            if (path.is_relative()) {
                path = baseDir / path;
            }
            auto secret = readSecretKeyFile(path, error);
            if (!secret) {
                return false;
            }
            game.secretKey = *secret;
        } else if (key == "gameSettings") {
            if (!validateGameSettings(value, error)) {
                return false;
            }
            // No merge with the defaults: `{"trackProgress": false}` leaves the game with that one
            // setting.
            game.gameSettings = value;
        } else if (key == "settings") {
            if (!value.is_object() && !value.is_null()) {
                return fail(error, "\"settings\" must be an object or null");
            }
            game.remoteSettings = value;
        } else if (key == "qualitySetting" && value.is_null()) {
            // The order of the qualitySetting branches matters: null must be caught before the
            // range check, which would refuse it, and only 1 to 10 get through to the branch
            // shared with the A/B keys. So 10 is stored and 11 refused. A null abTestId reaches
            // the shared branch and is refused there.
            game.qualitySetting.reset();  // the client tunes itself
        } else if (key == "qualitySetting" &&
                   (!asInt32(value) || *asInt32(value) < 1 || *asInt32(value) > 10)) {
            return fail(error, "\"qualitySetting\" must be a 32-bit integer from 1 to 10, or null");
        } else if (key == "qualitySetting" || key == "abTestId" || key == "abTestGroup") {
            const auto v = asInt32(value);
            if (!v) {
                return fail(error, "\"" + key + "\" must be a 32-bit integer");
            }
            (key == "qualitySetting" ? game.qualitySetting
             : key == "abTestId"     ? game.abTestId
                                     : game.abTestGroup) = *v;
        } else {
            return fail(error, "unknown key \"" + key + "\" in a game entry");
        }
    }
    if (!haveId) {
        return fail(error, "a game entry needs \"gameId\"");
    }
    // Compares presence, not value, so an id of 0 counts as given.
    if (game.abTestId.has_value() != game.abTestGroup.has_value()) {
        return fail(error, "\"abTestId\" and \"abTestGroup\" go together");
    }
    return true;
}

}  // namespace

// Checks names and types, not completeness: an empty object passes, while a misspelled or
// differently cased key is refused. A new setting has to be added to one of the lists here before
// a config may use it.
bool validateGameSettings(const ordered_json& settings, std::string* error) {
    if (!settings.is_object()) {
        return fail(error, "\"gameSettings\" must be an object");
    }
    static constexpr std::array<std::string_view, 8> kTexts = {"adjustFirstOpenEvent",
                                                               "adjustFirstLevelCompletedEvent",
                                                               "adjustInterstitialAttemptEvent",
                                                               "adjustInterstitialShowEvent",
                                                               "adjustRewardedShowEvent",
                                                               "adjustPaymentInitEvent",
                                                               "adjustGiftEvent",
                                                               "appStoreId"};
    static constexpr std::array<std::string_view, 7> kFlags = {"trackProgress",
                                                               "pushEnabled",
                                                               "liveTuneEnabled",
                                                               "subscriptionEnabled",
                                                               "leaderboardEnabled",
                                                               "legacyMarketingEnabled",
                                                               "PersistentProgressEnabled"};
    for (const auto& item : settings.items()) {
        // Named, not a structured binding: clang 14 cannot capture those in a lambda.
        const std::string& key = item.key();
        const ordered_json& value = item.value();
        // Generic because the two arrays differ in length and so in type.
        const auto is = [&](const auto& list) {
            return std::find(list.begin(), list.end(), key) != list.end();
        };
        bool ok = false;
        if (key == "minClientVersion") {
            // Whole or fractional: 1 and 1.0 both pass.
            ok = value.is_number();
        } else if (is(kTexts)) {
            ok = value.is_string();
        } else if (is(kFlags)) {
            ok = value.is_boolean();
        } else {
            return fail(error, "unknown game setting \"" + key + "\"");
        }
        if (!ok) {
            return fail(error, "game setting \"" + key + "\" has the wrong type");
        }
    }
    return true;
}

// `{}` gives a config with no games. The catch covers the parse alone; the reads after it rely on
// a type check made before each get.
std::optional<TrackerConfig> parseConfig(std::string_view json, const std::filesystem::path& baseDir,
                                         std::string* error) {
    ordered_json root;
    try {
        root = ordered_json::parse(json);
    } catch (const nlohmann::json::parse_error& e) {
        fail(error, std::string("config is not JSON: ") + e.what());
        return std::nullopt;
    }
    if (!root.is_object()) {
        fail(error, "config must be a JSON object");
        return std::nullopt;
    }
    TrackerConfig config;
    for (const auto& [key, value] : root.items()) {
        if (key != "games") {
            fail(error, "unknown key \"" + key + "\" in the config");
            return std::nullopt;
        }
        if (!value.is_array()) {
            fail(error, "\"games\" must be an array");
            return std::nullopt;
        }
        for (const ordered_json& entry : value) {
            GameConfig game;
            if (!parseGame(entry, baseDir, game, error)) {
                return std::nullopt;
            }
            // Checked before the push, or the new game would find itself.
            if (config.findGame(game.gameId) != nullptr) {
                fail(error, "game " + std::to_string(game.gameId) + " is configured twice");
                return std::nullopt;
            }
            config.games.push_back(std::move(game));
        }
    }
    return config;
}

// For a bare file name parent_path() is empty, and relative key paths then resolve against the
// working directory, which matches addNewGame.
std::optional<TrackerConfig> loadConfigFile(const std::filesystem::path& path, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        fail(error, "cannot read config file " + path.string());
        return std::nullopt;
    }
    std::ostringstream text;
    text << in.rdbuf();
    return parseConfig(text.str(), path.parent_path(), error);
}

std::optional<SecretKey> readSecretKeyFile(const std::filesystem::path& path, std::string* error) {
    // Read straight into a buffer that is cleared when it goes: a stream's own buffers
    // would leave copies of the key in freed memory.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        fail(error, "cannot read secret key file " + path.string());
        return std::nullopt;
    }
    // `used` counts the bytes read so far; the rest of the string is zero filler until the resize
    // after the loop.
    WipedString key(4096, '\0');
    std::size_t used = 0;
    bool readFailed = false;
    for (;;) {
        // Doubles a full buffer: 4096, 8192 and so on up to 65536, where reading stops. Growing
        // before the read keeps the length asked for above 0; a read of 0 bytes would look like
        // the end of the file.
        if (used == key.size()) {
            if (key.size() >= kMaxSecretKeyFileBytes) {
                break;
            }
            key.resize(key.size() * 2);
        }
        const ssize_t n = ::read(fd, key.data() + used, key.size() - used);
        // A signal came before any data did; that is no failure, so the read is tried again.
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // 0 is the end of the file, below 0 an error. The flag carries the difference past the
        // close that both share.
        if (n <= 0) {
            readFailed = n < 0;
            break;
        }
        used += static_cast<std::size_t>(n);
    }
    ::close(fd);
    if (readFailed) {
        fail(error, "cannot read secret key file " + path.string());
        return std::nullopt;
    }
    // Drops the zero filler first; otherwise the trim below would stop at it and the zeros would
    // become part of the key.
    key.resize(used);
    // The newline that readOrCreateSecretKeyFile or an editor puts at the end is not part of the
    // key. Blanks at the front are kept. A file of nothing but blanks ends up empty and is
    // refused.
    while (!key.empty() &&
           (key.back() == '\n' || key.back() == '\r' || key.back() == ' ' || key.back() == '\t')) {
        key.pop_back();
    }
    if (key.empty()) {
        fail(error, "secret key file " + path.string() + " is empty");
        return std::nullopt;
    }
    return SecretKey(std::string_view(key.data(), key.size()));
}

// Makes a key only when no file is there, then ends in readSecretKeyFile either way, so a new key
// and an old one go through the same trimming and the caller gets what the file holds. The
// directory must exist already; addNewGame sees to that for a key beside its config.
std::optional<SecretKey> readOrCreateSecretKeyFile(const std::filesystem::path& path, std::string* error) {
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) {
        std::array<unsigned char, 32> bytes{};
        // Clears the raw bytes on each way out of the block, the early returns included. It is
        // declared after `bytes`, so it is destroyed while the array still exists. A plain memset
        // here could be optimized away, as nothing reads the array afterwards.
        struct Wipe {
            std::array<unsigned char, 32>& bytes;
            ~Wipe() { OPENSSL_cleanse(bytes.data(), bytes.size()); }
        } wipe{bytes};
        if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) {
            fail(error, "no random bytes for a secret key");
            return std::nullopt;
        }
        static constexpr char kHex[] = "0123456789abcdef";
        WipedString text;
        for (unsigned char b : bytes) {
            // High half first: 0xA3 gives `a3`. 32 bytes make 64 digits, and the newline brings
            // the file to 65 bytes.
            text.push_back(kHex[b >> 4]);
            text.push_back(kHex[b & 0x0F]);
        }
        text.push_back('\n');
        // O_EXCL: never replace a key another process has just written.
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        // A failed open with EEXIST is not an error: the file appeared after the exists check, and
        // the read at the end takes the key from it.
        if (fd >= 0) {
            const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
            ::close(fd);
            if (!written) {
                fail(error, "cannot write secret key file " + path.string());
                return std::nullopt;
            }
        } else if (errno != EEXIST) {
            fail(error, "cannot create secret key file " + path.string());
            return std::nullopt;
        }
    }
    return readSecretKeyFile(path, error);
}

}  // namespace tracker
