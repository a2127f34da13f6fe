/*
 * Runs the handshake with the tracker and keeps what comes of it: player id, game settings, server
 * clock and services. Initialize() stores the configuration and waits for a connection;
 * InitializeRoutine() then sends the request, has readHandshakeAnswer() check the answer and
 * applies it, or OnInitializationFailed() schedules another Initialize(). The state lives in one
 * HubState that the methods fetch through state(). A non-zero player id is what counts as
 * initialized, and it decides how ServerTimeNow(), DoAfterInitialized() and repeated attempts
 * behave. Reporting(), LiveTune() and PlayerProgress() return null until the constructor has run.
 */
#include "gm/nvx_gm.hpp"

#include <utility>

#include "gm/invariant_culture.hpp"
#include "gm/nvx_gm_helper.hpp"
#include "gm/resend_timer.hpp"
#include "gm/remote_settings/nvx_gm_remote_settings.hpp"
#include "gm/services/nvx_gm_live_tune.hpp"
#include "gm/services/nvx_gm_player_progress.hpp"
#include "gm/services/nvx_gm_reporting.hpp"
#include "gm/value_conversion.hpp"
#include "platform/app/application.hpp"
#include "platform/engine/engine.hpp"
#include "platform/net/http_request.hpp"
#include "platform/serial/record_json.hpp"
#include "platform/time/time.hpp"
#include "runtime/routines/coroutine_controller.hpp"
#include "runtime/utils/date_time_extensions.hpp"
#include "runtime/utils/json.hpp"
#include "runtime/utils/internet_connection_controller.hpp"

namespace NuvixGM {
namespace {

using Models::NvxGmGameSettings;
using NuvixCoroutine::CoroutineController;
using NuvixLog::DebugLevels;
using NuvixUtils::JsonValue;

// The hub's whole memory, obtained from the current engine by state(). A playerId of 0 means not
// initialized. The constructor fills reporting, liveTune and playerProgress, while remoteSettings
// waits for its first use. failedOnce is set by the first failure and not cleared again;
// lastFailure is emptied only by a successful handshake.
struct HubState {
    NvxGm::InitializedEvent initialized;
    platform::Event<InitializationStatus> statusChanged;
    std::unique_ptr<NvxGmReporting> reporting;
    std::unique_ptr<NvxGmLiveTune> liveTune;
    std::unique_ptr<RemoteSettings::NvxRemoteSettingsProvider> remoteSettings;
    std::unique_ptr<NvxGmPlayerProgress> playerProgress;
    std::int64_t playerId = 0;
    InitializationStatus status = InitializationStatus::NotStarted;
    bool failedOnce = false;
    JsonValue parameters;
    NvxGmGameSettings gameSettings;
    platform::TimeSpan serverClientTimeDiff{};
    platform::DateTime serverTime = platform::DateTime::minValue();
    std::string trackerUrl = NvxGm::DefaultTrackerUrl;
    int simulatePlatform = 0;
    NuvixLog::NvxLog log{"NvxGm", DebugLevels::Debug};
    std::shared_ptr<NvxGmConfig> config;
    bool constructed = false;
    std::string lastFailure;
};

HubState& state() { return platform::Engine::current().service<HubState>(); }

// Every member of the settings object that reads; one of the wrong type keeps the fresh
// default and is named in an error, so one bad member cannot fail every handshake.
class LenientFieldReader {
public:
    LenientFieldReader(const platform::JsonNode& object, const NuvixLog::NvxLog& log)
        : _object(object), _log(log) {}

    template <class F>
    void operator()(std::string_view name, F& field) {
        // A member the answer lacks is no error: the field silently keeps its default, and only a
        // present but unreadable one is logged.
        const platform::JsonNode* member = _object.member(name);
        if (!member) return;
        // The record serializer's own reader, one member at a time.
        platform::detail::ReadContext context;
        // Read into a copy, so that a read that fails halfway cannot leave a partly changed value
        // in the field.
        F read = field;
        if (platform::detail::readValue(*member, read, context)) {
            field = std::move(read);
            return;
        }
        _log.Error("The answer's \"gameSettings\" member \"" + std::string(name) + "\" cannot be read (" +
                   context.describe() + "); it keeps its default.");
    }

private:
    const platform::JsonNode& _object;
    const NuvixLog::NvxLog& _log;
};

// Returns false when the text is not JSON or its root is not an object; a single bad member does
// not fail it. The settings are replaced only at the end, from a freshly defaulted object, so a
// failure leaves the caller's value untouched and a success keeps nothing of the old one.
bool ReadGameSettings(std::string_view text, NvxGmGameSettings& settings, const NuvixLog::NvxLog& log,
                      std::string& error) {
    std::optional<platform::JsonNode> tree = platform::parseJsonTree(text, error);
    if (!tree) return false;
    if (tree->kind != platform::JsonNode::Kind::Object) {
        error = "expected an object, found " + std::string(tree->kindName());
        return false;
    }
    NvxGmGameSettings fresh;
    LenientFieldReader reader(*tree, log);
    fresh.visitFields(reader);
    settings = std::move(fresh);
    return true;
}

// What the client takes from an accepted handshake answer, checked as a whole
// before any of it is applied.
struct HandshakeAnswer {
    std::int64_t playerId = 0;
    // Test id first, then group. Empty when the answer names no test or either number is
    // unreadable, and the configuration's test values are then not touched.
    std::optional<std::pair<std::int32_t, std::int32_t>> abTest;
    NvxGmGameSettings gameSettings;
    std::optional<std::int64_t> serverTime;
};

// The reason the answer cannot be used, or nothing.
std::optional<std::string> readHandshakeAnswer(const JsonValue& parameters, HandshakeAnswer& answer,
                                               const NuvixLog::NvxLog& log) {
    const JsonValue* playerId = parameters.find("playerId");
    const auto id = playerId ? ValueConversion::To<std::int64_t>(*playerId) : std::nullopt;
    if (!id) return std::string("The answer has no integer \"playerId\"");
    // 0 is "no player": an initialized hub would never count as initialized.
    if (*id == 0) return std::string("The answer's \"playerId\" reads as 0, which is no player");
    answer.playerId = *id;

    // The settings arrive as a string that itself holds JSON, so they need a parse of their own; a
    // nested object in place of the string is refused.
    const JsonValue* settings = parameters.find(NvxGm::GameSettingsKey);
    if (!settings || !settings->isString()) return std::string("The answer has no \"gameSettings\" text");
    std::string error;
    if (!ReadGameSettings(settings->asStringView(), answer.gameSettings, log, error))
        return "The answer's \"gameSettings\" cannot be read: " + error;

    if (const JsonValue* abTestId = parameters.find("abTestId")) {
        const JsonValue* abTestGroup = parameters.find("abTestGroup");
        const auto testId = ValueConversion::To<std::int32_t>(*abTestId);
        const auto testGroup = abTestGroup ? ValueConversion::To<std::int32_t>(*abTestGroup) : std::nullopt;
        if (testId && testGroup) {
            answer.abTest.emplace(*testId, *testGroup);
        } else {
            // Membership without its group is no membership; the run goes on without one.
            log.Error(
                "The answer's \"abTestId\" comes without a valid \"abTestGroup\"; the A/B test "
                "values stay 0.");
        }
    }

    if (const JsonValue* serverTime = parameters.find(NvxGm::ServerTimeKey)) {
        // An unreadable time does not reject the answer: the optional stays empty and
        // InitializeRoutine() then skips SetServerTime().
        answer.serverTime = ValueConversion::To<std::int64_t>(*serverTime);
        if (!answer.serverTime) log.Error("The answer's \"serverTime\" is not an integer; it is ignored.");
    }
    return std::nullopt;
}

// Why a handshake failed, in words a closing line or a studio's console can show.
std::string describeFailure(const platform::HttpRequest& request, const JsonValue& parameters,
                            const std::optional<std::string>& unusable) {
    // The order decides which reason is shown: an accepted answer that could not be used, then no
    // answer at all, then the tracker's own return code, and last the bare HTTP status.
    if (unusable) return "the tracker's answer is unusable: " + *unusable;
    if (request.responseCode() == 0) return "no answer from the tracker (" + request.error() + ")";
    // A refusal may come with any status; its body names the reason.
    JsonValue body = parameters;
    // Without a map in the parameters the raw response text is parsed instead. If that throws,
    // body stays without a map, code below is null and the HTTP status decides the wording.
    if (!body.isMap()) {
        try {
            body = NuvixUtils::Json::Deserialize(request.text());
        } catch (const NuvixUtils::JsonParseError&) {
            // No readable body: the status alone tells.
        }
    }
    const JsonValue* code = body.isMap() ? body.find("ServerReturnCode") : nullptr;
    const auto returnCode = code ? ValueConversion::To<std::int32_t>(*code) : std::nullopt;
    if (returnCode == 3) return "the tracker does not know this game";
    if (returnCode == 4) return "the tracker refused the secret key";
    // Code 0 names no refusal and falls through: with HTTP 500 the text becomes "the tracker
    // answered HTTP 500", with HTTP 200 "the tracker's answer could not be read".
    if (returnCode && *returnCode != 0)
        return "the tracker refused the handshake (code " + std::to_string(*returnCode) + ")";
    if (request.responseCode() != 200)
        return "the tracker answered HTTP " + std::to_string(request.responseCode());
    return "the tracker's answer could not be read";
}

std::string percentEncoded(std::string_view text) { return platform::WWWForm::encodeComponent(text); }

}  // namespace

NvxGm::NvxGm(NvxGmGameSettings gameSettings) {
    auto& s = state();
    if (s.constructed) {
        // Its services are subscribed to the client's events; a second set would double them.
        s.log.Error("Already created!", "NvxGm");
        return;
    }
    s.constructed = true;
    s.gameSettings = std::move(gameSettings);
    s.reporting = std::make_unique<NvxGmReporting>();
    s.liveTune = std::make_unique<NvxGmLiveTune>();
    // Read from the stored settings, because the parameter has been moved from by now.
    s.playerProgress = std::make_unique<NvxGmPlayerProgress>(s.gameSettings.PersistentProgressEnabled);
}

NvxGm::InitializedEvent& NvxGm::Initialized() { return state().initialized; }
platform::Event<InitializationStatus>& NvxGm::StatusChanged() { return state().statusChanged; }

NvxGmReporting* NvxGm::Reporting() { return state().reporting.get(); }
NvxGmLiveTune* NvxGm::LiveTune() { return state().liveTune.get(); }
NvxGmPlayerProgress* NvxGm::PlayerProgress() { return state().playerProgress.get(); }

RemoteSettings::NvxRemoteSettingsProvider& NvxGm::RemoteSettings() {
    auto& s = state();
    // Created on first use, so it does not depend on the constructor as the three services above
    // do.
    if (!s.remoteSettings) s.remoteSettings = std::make_unique<RemoteSettings::NvxGmRemoteSettings>();
    return *s.remoteSettings;
}

std::int64_t NvxGm::PlayerId() { return state().playerId; }
bool NvxGm::IsInitialized() { return state().playerId != 0; }
InitializationStatus NvxGm::Status() { return state().status; }

void NvxGm::SetStatus(InitializationStatus status) {
    auto& s = state();
    // Setting the same status again raises nothing, so listeners hear changes only. The new value
    // is stored before the event, so a listener that calls Status() already sees it.
    if (s.status == status) return;
    s.status = status;
    s.statusChanged.raise(status);
}

NvxGmGameSettings& NvxGm::GameSettings() { return state().gameSettings; }
NvxGmConfig* NvxGm::Config() { return state().config.get(); }
const NvxGm::Parameters& NvxGm::InitializationParameters() { return state().parameters; }

platform::DateTime NvxGm::ServerTime() { return state().serverTime; }

platform::DateTime NvxGm::ServerTimeNow() {
    const platform::DateTime now = platform::Time::utcNow();
    // The difference is client minus server, so subtracting it turns the local clock into server
    // time: with a client 10 seconds ahead, 12:01:10 here gives 12:01:00. Before the handshake the
    // plain local UTC time is returned.
    return IsInitialized() ? now - state().serverClientTimeDiff : now;
}

const std::string& NvxGm::NvxGmTrackerUrl() { return state().trackerUrl; }
void NvxGm::SetNvxGmTrackerUrl(std::string url) { state().trackerUrl = std::move(url); }
int NvxGm::SimulatePlatform() { return state().simulatePlatform; }
void NvxGm::SetSimulatePlatform(int platformId) { state().simulatePlatform = platformId; }

NuvixLog::NvxLog& NvxGm::Log() { return state().log; }

void NvxGm::Initialize(std::shared_ptr<NvxGmConfig> config) {
    auto& s = state();
    if (IsInitialized()) {
        s.log.Error("Already initialized!", "Initialize");
        return;
    }
    // A refused configuration is not kept: a pending retry goes on with the one it had.
    if (!config || config->GameId() == 0) {
        s.log.Error("Please change default gameId to a valid value!");
        return;
    }
    s.config = std::move(config);
    if (!NuvixUtils::InternetConnectionController::HasConnection()) {
        SetStatus(InitializationStatus::WaitingToConnectInternet);
    }
    // The callback carries no configuration. InitializeRoutine() takes whichever one the state
    // holds when it starts, so one accepted during the wait is the one sent.
    NuvixUtils::InternetConnectionController::DoAfterConnectionAvailable([] {
        Log().Debug("Initialization is started");
        SetStatus(InitializationStatus::Initializing);
        CoroutineController::StartCoroutine(InitializeRoutine());
    });
}

platform::WWWForm NvxGm::CreateRequest() {
    auto& s = state();
    platform::WWWForm form;
    form.addField("clientApiVersion", InvariantCulture::FormatGeneral(ClientApiVersion));
    if (!s.config) {
        s.log.Error("There is no configuration yet; the request carries no credentials.", "CreateRequest");
        form.addField("secretKey", std::string_view());
        form.addField("gameId", std::int64_t{0});
        return form;
    }
    form.addField("secretKey", s.config->SecretKey());
    form.addField("gameId", std::int64_t{s.config->GameId()});
    return form;
}

platform::Routine NvxGm::InitializeRoutine() {
    SKYDIVE_ROUTINE;
    // Checked again although Initialize() has done so: the wait for a connection lies between the
    // two, and another attempt may have succeeded meanwhile.
    if (IsInitialized()) {
        Log().Error("Already initialized!", "InitializeRoutine");
        co_return;
    }
    // Held for the whole attempt: the configuration outlives any replacement meanwhile.
    const std::shared_ptr<NvxGmConfig> config = state().config;
    const std::string advertisingId = config->AdvertisingId.value_or(std::string());
    if (Log().Shows(DebugLevels::Debug)) {
        // The secret key is not part of the summary.
        Log().Debug("Initialize: \nGameId:" + std::to_string(config->GameId()) +
                    "\nPlatform:" + std::to_string(config->PlatformId()) +
                    "\nDeviceId:" + config->DeviceId() + "\nAdvertisingId:" + advertisingId +
                    "\nUserAge:" + std::to_string(config->UserAge()) + "\nLang:" + config->Language() +
                    "\nDeviceModel:" + config->DeviceModel() + "\nDeviceOs:" + config->DeviceOs());
    }

    platform::WWWForm form = CreateRequest();
    form.addField("platform", std::int64_t{config->PlatformId()});
    form.addField("environment", std::int64_t{config->Environment()});
    form.addField("deviceId", config->DeviceId());
    form.addField("userAge", std::int64_t{config->UserAge()});
    form.addField("lang", config->Language());
    form.addField("deviceModel", config->DeviceModel());
    form.addField("deviceOs", config->DeviceOs());
    form.addField("clientVersion", InvariantCulture::FormatGeneral(config->ClientVersion()));
    // Fixed before the wait, so that the configuration is marked below only if this very request
    // carried the id, even when its AdvertisingId changes meanwhile.
    const bool advertiserIdSent = !advertisingId.empty();
    if (advertiserIdSent) form.addField("advertiserId", advertisingId);
    form.addField("refSource", config->GetNonEmptyRefSource());
    form.addField("adjustId", "NotIntegrated");

    platform::HttpRequest request(NvxGmTrackerUrl() + "/initialize", form);
    request.setChunkedTransfer(false);
    request.setUseHttpContinue(false);
    Log().Debug("Sending INITIALIZATION request");
    int timeout = FirstAttemptTimeoutSeconds;
    // Once any attempt has failed, each later one shows the retrying status in place of
    // Initializing and uses the retry timeout.
    if (state().failedOnce) {
        SetStatus(InitializationStatus::RetryingToSolveConnectionProblems);
        timeout = RetryAttemptTimeoutSeconds;
    }
    request.setTimeout(timeout);
    co_yield platform::Wait::until(request.send());

    auto& s = state();
    s.log.Debug("Received initialization response.");
    HandshakeAnswer answer;
    std::optional<std::string> unusable;
    const bool accepted =
        request.responseCode() == 200 && NvxGmHelper::GetServerResult(request.text(), s.parameters);
    if (accepted) unusable = readHandshakeAnswer(s.parameters, answer, s.log);
    if (!accepted || unusable) {
        if (unusable) s.log.Error(*unusable);
        s.lastFailure = describeFailure(request, s.parameters, unusable);
        s.log.Error("Initialization FAILED!\nresponseCode: " + std::to_string(request.responseCode()) +
                    "\nerror: " + request.error() + "\ntext: " + request.text());
        OnInitializationFailed();
        co_return;
    }

    // Nothing is applied until the whole answer has passed its checks. The id goes first because
    // IsInitialized() reads it: without it the log line in SetServerTime() would show the local
    // clock, and a DoAfterInitialized() call made from an event handler would be queued instead of
    // run at once.
    s.playerId = answer.playerId;
    s.lastFailure.clear();
    if (answer.abTest) {
        config->SetAbTestId(answer.abTest->first);
        config->SetAbTestGroup(answer.abTest->second);
    }
    if (advertiserIdSent) config->SetIsAdvertisingIdUpdated(true);
    s.gameSettings.CopyFrom(answer.gameSettings);
    if (answer.serverTime)
        SetServerTime(NuvixUtils::DateTimeExtensions::FromUnixTimestamp(*answer.serverTime));
    // Raised after the id, settings and clock are in place, so handlers can use them. The status
    // follows afterwards: during this event IsInitialized() is already true while Status() does
    // not yet say Initialized.
    s.initialized.raise(s.parameters, s.gameSettings);
    SetStatus(InitializationStatus::Initialized);
    s.log.Debug("Initialization completed! PlayerId: " + std::to_string(s.playerId), "InitializeRoutine");
}

void NvxGm::OnInitializationFailed() {
    // Makes the next attempt a retry for InitializeRoutine(). The timer's callback looks the
    // configuration up when it fires, so one accepted in the meantime is used.
    state().failedOnce = true;
    // Timed on the wall clock too, so a fast virtual clock cannot hammer the tracker.
    ResendTimer::After(
        static_cast<float>(RetryIntervalInSeconds), [] { Initialize(state().config); }, RetryCoroutineKey);
    SetStatus(InitializationStatus::Failed);
}

const std::string& NvxGm::LastInitializationFailure() { return state().lastFailure; }

// A service that has not been created counts as delivered, so a hub that was never constructed
// returns true. For live tune only a report in flight counts as undelivered.
bool NvxGm::AllDelivered() {
    auto& s = state();
    if (s.playerProgress && !s.playerProgress->AllDelivered()) return false;
    if (s.reporting && !s.reporting->AllDelivered()) return false;
    return !(s.liveTune && s.liveTune->IsReportInFlight());
}

std::string NvxGm::DescribeState() {
    auto& s = state();
    std::string text;
    // The order matters: a recorded failure outranks the status, and it is cleared only by
    // success. During a retry the text therefore still gives the reason of the last failed
    // attempt, not that an answer is awaited.
    if (IsInitialized()) {
        text = "initialized, player " + std::to_string(s.playerId);
    } else if (!s.lastFailure.empty()) {
        text = "not initialized \u2014 " + s.lastFailure;
    } else if (s.status == InitializationStatus::WaitingToConnectInternet) {
        text = "not initialized \u2014 waiting for a connection";
    } else if (s.status == InitializationStatus::NotStarted) {
        text = s.config && s.config->GameId() == 0 ? "not initialized \u2014 the game id is 0"
                                                   : "not initialized \u2014 the handshake has not started";
    } else {
        text = "not initialized \u2014 the handshake has not been answered yet";
    }
    text += AllDelivered() ? ", every report delivered" : ", reports still undelivered";
    return text;
}

void NvxGm::SetServerTime(platform::DateTime value) {
    auto& s = state();
    s.serverTime = value;
    // Positive when the client's clock is ahead of the server's. It must be set before the log
    // line, which reads it back through ServerTimeNow().
    s.serverClientTimeDiff = platform::Time::utcNow() - value;
    s.log.Info("Server Time is set to " + InvariantCulture::FormatGeneral(ServerTimeNow()) +
               " Time Difference is " +
               InvariantCulture::FormatGeneral(s.serverClientTimeDiff.totalSeconds()));
}

// Runs the action once: immediately when the hub is initialized, otherwise when the initialized
// event is raised. An empty action is dropped here, since calling an empty std::function later
// would throw.
void NvxGm::DoAfterInitialized(InitializedAction action) {
    if (!action) return;
    if (IsInitialized()) {
        auto& s = state();
        action(s.parameters, s.gameSettings);
        return;
    }
    Initialized().add([action = std::move(action)](const Parameters&, NvxGmGameSettings&) {
        auto& s = state();
        // currentHandle() tells which handler is running, so it can only be asked for in here, not
        // when the handler is added. Removing that handle keeps a later raise from running the
        // action a second time.
        const platform::EventHandle self = s.initialized.currentHandle();
        action(s.parameters, s.gameSettings);
        s.initialized.remove(self);
    });
}

void NvxGm::DoAfterInitialized(std::function<void()> action) {
    if (!action) return;
    if (IsInitialized()) {
        action();
        return;
    }
    // Same one-time subscription as above, for actions that take no arguments.
    Initialized().add([action = std::move(action)](const Parameters&, NvxGmGameSettings&) {
        auto& event = state().initialized;
        const platform::EventHandle self = event.currentHandle();
        action();
        event.remove(self);
    });
}

void NvxGm::OpenStorePage() {
    // Platforms other than Android get the App Store prefix. Without a store id the link consists
    // of the prefix alone.
    const std::string appStoreId = GameSettings().AppStoreId().value_or(std::string());
    const bool android = platform::Application::platform() == platform::RuntimePlatform::Android;
    // The id is percent-encoded so that a stray character cannot change what the link points at.
    platform::Application::openURL(std::string(android ? PlayStorePagePrefix : AppStorePagePrefix) +
                                   percentEncoded(appStoreId));
}

}  // namespace NuvixGM
