#pragma once
// The social SDK of the desktop build: nothing to sign in to, so
// initialization succeeds at once (the completion callback runs inside
// init), and every app event is appended as one JSON line to
// <dataDir>/social-events.jsonl:
//
//   {"event":"FB_FirstOpen","advertiserTracking":true,"utcMs":1798011234567}
//   {"event":"Purchase","valueToSum":1.99,"parameters":{"item":"wings"},...}
//
// Without a data directory events are dropped (said once on the console).

#include <filesystem>
#include <optional>
#include <string_view>

#include "platform/social/social_sdk.hpp"

namespace platform {

class DesktopSocialSdk final : public SocialSdk {
public:
    static constexpr const char* kEventsFileName = "social-events.jsonl";

    DesktopSocialSdk() = default;
    explicit DesktopSocialSdk(std::filesystem::path dataDirectory)
        : _dataDirectory(std::move(dataDirectory)) {}

    // The install's data directory (made on the first event if missing); empty: keep nothing.
    void setDataDirectory(std::filesystem::path dataDirectory) { _dataDirectory = std::move(dataDirectory); }
    const std::filesystem::path& dataDirectory() const { return _dataDirectory; }
    // Empty without a data directory.
    std::filesystem::path eventsFile() const;

    bool isInitialized() const override { return _initialized; }
    void init(InitCallback onInitComplete, HideGameCallback onHideGame) override;
    void setAdvertiserTrackingEnabled(bool enabled) override { _advertiserTracking = enabled; }
    void activateApp() override { _activated = true; }
    // Refused (with an error) before init.
    void logAppEvent(std::string_view eventName, std::optional<float> valueToSum,
                     const SocialEventParameters* parameters) override;

    bool isActivated() const { return _activated; }
    bool advertiserTrackingEnabled() const { return _advertiserTracking; }

private:
    std::filesystem::path _dataDirectory;
    bool _initialized = false;
    bool _activated = false;
    bool _advertiserTracking = false;
    bool _toldNoDirectory = false;
    HideGameCallback _onHideGame;  // a desktop window is never covered by the SDK
};

}  // namespace platform
