#pragma once
// A social SDK for tests: records every call in order and lets the test
// decide when and how initialization ends.
//
//   auto sdk = std::make_unique<platform::RecordingSocialSdk>();
//   sdk->setInitCompletesAtOnce(false);
//   auto& fake = *sdk;
//   platform::Social::setSdk(std::move(sdk));
//   ...
//   fake.completeInit(true);

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/social/social_sdk.hpp"

namespace platform {

struct SocialSdkCall {
    enum class Kind { Init, SetAdvertiserTrackingEnabled, ActivateApp, LogAppEvent };

    Kind kind = Kind::Init;
    std::string eventName;                            // LogAppEvent
    std::optional<float> valueToSum;                  // LogAppEvent
    std::optional<SocialEventParameters> parameters;  // LogAppEvent; none when null was passed
    bool enabled = false;                             // SetAdvertiserTrackingEnabled
};

class RecordingSocialSdk final : public SocialSdk {
public:
    // As if an earlier part of the process had initialized it.
    void setInitialized(bool initialized) { _initialized = initialized; }
    // By default init completes inside the call, successfully.
    void setInitCompletesAtOnce(bool atOnce) { _completesAtOnce = atOnce; }
    void setInitSucceeds(bool succeeds) { _succeeds = succeeds; }

    // Called with each call as it is recorded, before init completes.
    void setOnCall(std::function<void(const SocialSdkCall&)> onCall) { _onCall = std::move(onCall); }

    // Ends a pending init (initialized when `succeeds`) and runs its callback; false if none pends.
    bool completeInit(bool succeeds = true);
    // Runs the hide-game callback given to init; false if there is none.
    bool hideGame(bool isGameShown);

    bool isInitialized() const override { return _initialized; }
    void init(InitCallback onInitComplete, HideGameCallback onHideGame) override;
    void setAdvertiserTrackingEnabled(bool enabled) override;
    void activateApp() override;
    void logAppEvent(std::string_view eventName, std::optional<float> valueToSum,
                     const SocialEventParameters* parameters) override;

    const std::vector<SocialSdkCall>& calls() const { return _calls; }
    // Each call as one word, app events by their name: "init", "tracking:true", "activate",
    // "FB_FirstOpen".
    std::vector<std::string> callNames() const;
    std::vector<std::string> loggedEvents() const;

private:
    void record(SocialSdkCall call);

    std::vector<SocialSdkCall> _calls;
    std::function<void(const SocialSdkCall&)> _onCall;
    InitCallback _pendingInit;
    HideGameCallback _onHideGame;
    bool _initialized = false;
    bool _completesAtOnce = true;
    bool _succeeds = true;
};

}  // namespace platform
