/*
 * Stores one SDK per engine as an engine service, created on first use, so switching the current
 * engine switches the SDK.
 */
#include "platform/social/social_sdk.hpp"

#include <utility>

#include "platform/engine/engine.hpp"
#include "platform/social/desktop_social_sdk.hpp"

namespace platform {
namespace {

struct SocialState {
    std::unique_ptr<SocialSdk> sdk;
};

SocialState& state() { return Engine::current().service<SocialState>(); }

}  // namespace

SocialSdk& Social::sdk() {
    auto& s = state();
    if (!s.sdk) s.sdk = std::make_unique<DesktopSocialSdk>();
    return *s.sdk;
}

// Replacing the SDK destroys the previous one, so references from sdk() end here.
void Social::setSdk(std::unique_ptr<SocialSdk> sdk) {
    state().sdk = sdk ? std::move(sdk) : std::make_unique<DesktopSocialSdk>();
}

}  // namespace platform
