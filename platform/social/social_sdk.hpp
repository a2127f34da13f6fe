#pragma once
// The social network's analytics SDK, as the client uses it: initialize (with
// a completion and a hide-game callback), ask whether it is initialized, say
// whether advertiser tracking is enabled, activate the app and log app
// events. The current engine holds one; a desktop SDK (app events as JSON
// lines in a file) unless another is set.
//
//   platform::Social::setSdk(std::make_unique<platform::DesktopSocialSdk>(dataDir));
//   platform::Social::sdk().logAppEvent("FB_FirstOpen", std::nullopt, nullptr);

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace platform {

// One value of an app event's parameters.
using SocialParameterValue = std::variant<std::string, std::int64_t, double, bool>;
using SocialEventParameters = std::map<std::string, SocialParameterValue, std::less<>>;

class SocialSdk {
public:
    // Runs once initialization has ended, successfully or not: ask isInitialized().
    using InitCallback = std::function<void()>;
    // Runs whenever the SDK covers (false) or uncovers (true) the game.
    using HideGameCallback = std::function<void(bool isGameShown)>;

    virtual ~SocialSdk() = default;

    virtual bool isInitialized() const = 0;
    virtual void init(InitCallback onInitComplete, HideGameCallback onHideGame) = 0;
    virtual void setAdvertiserTrackingEnabled(bool enabled) = 0;
    virtual void activateApp() = 0;
    // valueToSum and parameters are optional; null parameters means none.
    virtual void logAppEvent(std::string_view eventName, std::optional<float> valueToSum,
                             const SocialEventParameters* parameters) = 0;
};

class Social {
public:
    // The current engine's SDK; a DesktopSocialSdk without a data directory
    // until one is set.
    static SocialSdk& sdk();
    // Null puts back a DesktopSocialSdk without a data directory.
    static void setSdk(std::unique_ptr<SocialSdk> sdk);
};

}  // namespace platform
