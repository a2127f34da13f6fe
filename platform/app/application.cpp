/*
 * Holds the application's settings in one state object fetched from the current engine, with each
 * static method reading or changing that object. Most values are plain settings with a default,
 * while language and reachability fall back to a computed or fixed answer when nothing was set.
 * Advertising id requests take a longer path: they queue up with the answer in force at that
 * moment, and a frame poller, registered by the first request, hands them to their callbacks in a
 * later frame.
 */
#include "platform/app/application.hpp"

#include <cstdint>
#include <optional>
#include <utility>

#include "platform/app/system_language.hpp"
#include "platform/backend/backend.hpp"
#include "platform/core/console.hpp"
#include "platform/engine/engine.hpp"
#include "platform/time/time.hpp"

namespace platform {
namespace {

struct PendingAnswer {
    std::int64_t requestedInFrame = 0;
    Application::AdvertisingIdCallback callback;
    // Copied when the request is made, so a later setAdvertisingIdAnswer changes only the requests
    // that follow it.
    Application::AdvertisingIdAnswer answer;
};

struct ApplicationState {
    RuntimePlatform platform = RuntimePlatform::LinuxPlayer;
    std::string identifier = Application::kDefaultIdentifier;
    bool identifierSet = false;
    std::string version = Application::kDefaultVersion;
    std::optional<std::string> language;
    Application::ReachabilityProvider reachability;
    Application::AdvertisingIdAnswer advertisingIdAnswer;
    std::vector<PendingAnswer> pending;
    // Requests being answered in this frame, held apart from pending so that a callback can append
    // a new request without disturbing the loop that runs it.
    std::vector<PendingAnswer> due;
    bool pollerAdded = false;
    Application::UrlHandler urlHandler;
    std::vector<std::string> openedUrls;
};

ApplicationState& state() { return Engine::current().service<ApplicationState>(); }

// Runs at the start of each frame: answers the requests of earlier frames, in
// the order they were made. A request made by a callback waits for the next frame.
void deliverAdvertisingIds(ApplicationState& s) {
    if (s.pending.empty()) return;
    const std::int64_t frame = Time::frameCount();
    s.due.clear();
    std::size_t kept = 0;
    for (auto& p : s.pending) {
        // A request made in frame 7 stays queued while the count is 7 and is answered once it
        // reaches 8.
        if (p.requestedInFrame < frame)
            s.due.push_back(std::move(p));
        else
            s.pending[kept++] = std::move(p);
    }
    s.pending.resize(kept);
    for (auto& p : s.due) p.callback(p.answer.advertisingId, p.answer.trackingEnabled, p.answer.error);
    s.due.clear();
}

}  // namespace

RuntimePlatform Application::platform() { return state().platform; }
void Application::setPlatform(RuntimePlatform platform) { state().platform = platform; }

const std::string& Application::identifier() { return state().identifier; }
void Application::setIdentifier(std::string identifier) {
    ApplicationState& s = state();
    s.identifier = std::move(identifier);
    // The warning goes by this flag and not by the text, so explicitly setting the default
    // identifier also silences it.
    s.identifierSet = true;
}

void Application::warnIfIdentifierUnset() {
    if (state().identifierSet) return;
    Console::warning(std::string("The application identifier is the first game's default \"") +
                     kDefaultIdentifier +
                     "\"; set your game's own with platform::Application::setIdentifier before the "
                     "first scene loads.");
}

const std::string& Application::version() { return state().version; }
void Application::setVersion(std::string version) { state().version = std::move(version); }

std::string Application::systemLanguage() {
    const auto& s = state();
    // A set name wins even when it is empty; otherwise the locale is looked up again on each call.
    if (s.language) return *s.language;
    return languageNameFromLocale(backend::messagesLocale());
}
void Application::setSystemLanguage(std::string languageName) { state().language = std::move(languageName); }
void Application::resetSystemLanguage() { state().language.reset(); }

NetworkReachability Application::internetReachability() {
    const auto& s = state();
    return s.reachability ? s.reachability() : NetworkReachability::ReachableViaLocalAreaNetwork;
}

void Application::setInternetReachability(NetworkReachability reachability) {
    // Replaces an installed provider with one that gives a constant answer; an empty provider
    // brings back the default.
    state().reachability = [reachability] { return reachability; };
}

void Application::setReachabilityProvider(ReachabilityProvider provider) {
    state().reachability = std::move(provider);
}

bool Application::requestAdvertisingIdentifierAsync(AdvertisingIdCallback callback) {
    if (!callback) {
        Console::error("requestAdvertisingIdentifierAsync: no callback given");
        return false;
    }
    auto& s = state();
    // One poller serves all requests of this state, so it must be added only once. It keeps the
    // state's address, which has to stay valid for as long as the poller can run.
    if (!s.pollerAdded) {
        s.pollerAdded = true;
        ApplicationState* owner = &s;
        Engine::current().addFramePoller([owner] { deliverAdvertisingIds(*owner); });
    }
    s.pending.push_back({Time::frameCount(), std::move(callback), s.advertisingIdAnswer});
    return true;
}

void Application::setAdvertisingIdAnswer(AdvertisingIdAnswer answer) {
    state().advertisingIdAnswer = std::move(answer);
}

void Application::openURL(std::string_view url) {
    auto& s = state();
    // A custom handler takes over completely: the URL is then neither recorded in openedUrls nor
    // printed.
    if (s.urlHandler) {
        s.urlHandler(url);
        return;
    }
    s.openedUrls.emplace_back(url);
    Console::info("Open URL: " + std::string(url));
}

void Application::setUrlHandler(UrlHandler handler) { state().urlHandler = std::move(handler); }

const std::vector<std::string>& Application::openedUrls() { return state().openedUrls; }

}  // namespace platform
