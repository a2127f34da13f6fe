/*
 * Appends each SDK request to one list and plays the SDK's side on demand. init() stores both
 * callbacks, and completeInit() ends the pending one, either from inside init() or later from a
 * test. The hide-game callback stays stored, so hideGame() can run it repeatedly. callNames() and
 * loggedEvents() turn the same list into strings for comparison.
 */
#include "platform/social/recording_social_sdk.hpp"

#include <utility>

namespace platform {

void RecordingSocialSdk::init(InitCallback onInitComplete, HideGameCallback onHideGame) {
    // Recorded first, so an observer sees Init while this call's callbacks are not yet stored.
    record({SocialSdkCall::Kind::Init, {}, std::nullopt, std::nullopt, false});
    _onHideGame = std::move(onHideGame);
    _pendingInit = std::move(onInitComplete);
    if (_completesAtOnce) completeInit(_succeeds);
}

bool RecordingSocialSdk::completeInit(bool succeeds) {
    if (!_pendingInit) return false;
    // Set before the callback runs, because that is where a caller asks isInitialized(); the
    // callback runs on failure too.
    _initialized = succeeds;
    // Emptied before the call, so a nested completeInit() returns false and a callback that calls
    // init() again keeps its new pending one.
    InitCallback callback = std::exchange(_pendingInit, nullptr);
    callback();
    return true;
}

bool RecordingSocialSdk::hideGame(bool isGameShown) {
    if (!_onHideGame) return false;
    _onHideGame(isGameShown);
    return true;
}

void RecordingSocialSdk::setAdvertiserTrackingEnabled(bool enabled) {
    record({SocialSdkCall::Kind::SetAdvertiserTrackingEnabled, {}, std::nullopt, std::nullopt, enabled});
}

void RecordingSocialSdk::activateApp() {
    record({SocialSdkCall::Kind::ActivateApp, {}, std::nullopt, std::nullopt, false});
}

void RecordingSocialSdk::logAppEvent(std::string_view eventName, std::optional<float> valueToSum,
                                     const SocialEventParameters* parameters) {
    SocialSdkCall call{SocialSdkCall::Kind::LogAppEvent, std::string(eventName), valueToSum, std::nullopt,
                       false};
    // Copied, so the record stays valid after the caller's map is gone.
    if (parameters) call.parameters = *parameters;
    record(std::move(call));
}

void RecordingSocialSdk::record(SocialSdkCall call) {
    _calls.push_back(std::move(call));
    // The observer gets a reference into _calls, which a further recorded call may invalidate.
    if (_onCall) _onCall(_calls.back());
}

std::vector<std::string> RecordingSocialSdk::callNames() const {
    std::vector<std::string> names;
    for (const auto& call : _calls) {
        switch (call.kind) {
        case SocialSdkCall::Kind::Init:
            names.emplace_back("init");
            break;
        case SocialSdkCall::Kind::SetAdvertiserTrackingEnabled:
            names.emplace_back(call.enabled ? "tracking:true" : "tracking:false");
            break;
        case SocialSdkCall::Kind::ActivateApp:
            names.emplace_back("activate");
            break;
        case SocialSdkCall::Kind::LogAppEvent:
            names.push_back(call.eventName);
            break;
        }
    }
    return names;
}

std::vector<std::string> RecordingSocialSdk::loggedEvents() const {
    std::vector<std::string> names;
    for (const auto& call : _calls) {
        if (call.kind == SocialSdkCall::Kind::LogAppEvent) names.push_back(call.eventName);
    }
    return names;
}

}  // namespace platform
