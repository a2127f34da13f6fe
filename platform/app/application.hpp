#pragma once
// What the application knows about itself and its surroundings: platform,
// identifier, version, system language, reachability, the advertising id and
// opening URLs. State lives with the current engine, so every setter is safe
// for tests and the simulator and is forgotten with the engine.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/app/network_reachability.hpp"
#include "platform/app/runtime_platform.hpp"

namespace platform {

class Application {
public:
    static constexpr const char* kDefaultIdentifier = "com.nuvix.skydive";
    static constexpr const char* kDefaultVersion = "1.0";
    static constexpr const char* kAdvertisingIdUnavailable =
        "Advertising identifier is not available on this platform";

    struct AdvertisingIdAnswer {
        std::string advertisingId;
        bool trackingEnabled = false;
        std::string error = kAdvertisingIdUnavailable;
    };
    using AdvertisingIdCallback =
        std::function<void(const std::string& advertisingId, bool trackingEnabled, const std::string& error)>;
    using ReachabilityProvider = std::function<NetworkReachability()>;
    using UrlHandler = std::function<void(std::string_view url)>;

    static RuntimePlatform platform();  // LinuxPlayer unless set
    static void setPlatform(RuntimePlatform platform);

    static const std::string& identifier();  // kDefaultIdentifier unless set
    static void setIdentifier(std::string identifier);
    static const std::string& version();  // kDefaultVersion unless set (--app-version)
    static void setVersion(std::string version);

    // English language name ("English", "Turkish", ...), from the environment
    // unless set.
    static std::string systemLanguage();
    static void setSystemLanguage(std::string languageName);
    static void resetSystemLanguage();

    // Asks the provider (default: always ReachableViaLocalAreaNetwork).
    static NetworkReachability internetReachability();
    static void setInternetReachability(NetworkReachability reachability);
    static void setReachabilityProvider(ReachabilityProvider provider);

    // The callback runs on the main thread at the start of a later frame,
    // never inside this call. False (and no callback) for an empty callback.
    static bool requestAdvertisingIdentifierAsync(AdvertisingIdCallback callback);
    // The answer later requests get; desktop default: no id, no tracking, an error.
    static void setAdvertisingIdAnswer(AdvertisingIdAnswer answer);

    // Hands the URL to the handler. The default handler records it and prints
    // it to the console's info channel; it never launches anything.
    static void openURL(std::string_view url);
    static void setUrlHandler(UrlHandler handler);  // empty: back to the default
    // URLs the default handler has received, oldest first.
    static const std::vector<std::string>& openedUrls();

private:
    friend class Engine;
    // The engine calls it when the first scene loads: a game that never set its own
    // identifier would run as the first game, so the console says so.
    static void warnIfIdentifierUnset();
};

}  // namespace platform
