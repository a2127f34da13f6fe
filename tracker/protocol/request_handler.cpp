#include "tracker/protocol/request_handler.hpp"

#include "tracker/protocol/form.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <chrono>
#include <limits>

namespace tracker {

using nlohmann::ordered_json;

namespace {

constexpr std::array<std::string_view, 8> kEndpoints = {
    "/initialize",
    "/updatePlayerProgress",
    "/updateSession",
    "/payment",
    "/updatePlayerPushAttributes",
    "/updatePlayerAbTestAttributes",
    "/updatePlayerAdvertiserId",
    "/performance",
};

template <typename T>
std::optional<T> parseInteger(std::string_view text) {
    // Plain decimal as the client writes it: an optional '-', digits, nothing else.
    if (text.empty() || text.front() == '+') {
        return std::nullopt;
    }
    T value{};
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc{} || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

// -?digits[.digits][(e|E)[+-]digits]: the invariant-culture number forms of the client.
bool isDecimal(std::string_view text) {
    std::size_t i = 0;
    const auto digits = [&] {
        const std::size_t start = i;
        while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
            ++i;
        }
        return i > start;
    };
    if (i < text.size() && text[i] == '-') {
        ++i;
    }
    if (!digits()) {
        return false;
    }
    if (i < text.size() && text[i] == '.') {
        ++i;
        if (!digits()) {
            return false;
        }
    }
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
            ++i;
        }
        if (!digits()) {
            return false;
        }
    }
    return i == text.size();
}

// Reads an endpoint's fields; the first problem wins and names the field, not its value.
class FieldReader {
public:
    explicit FieldReader(const Form& form) : _form(form) {}

    bool ok() const { return _error.empty(); }
    const std::string& error() const { return _error; }

    std::string text(std::string_view name) {
        const std::string* value = _form.find(name);
        if (value == nullptr) {
            failOn(name, "missing");
            return {};
        }
        return *value;
    }
    std::string nonEmptyText(std::string_view name) {
        std::string value = text(name);
        if (ok() && value.empty()) {
            failOn(name, "empty");
        }
        return value;
    }
    std::optional<std::string> optionalText(std::string_view name) const {
        const std::string* value = _form.find(name);
        return value == nullptr ? std::nullopt : std::optional(*value);
    }
    std::int32_t int32(std::string_view name, std::int32_t min = kMin32) {
        const std::string value = text(name);
        if (!ok()) {
            return 0;
        }
        const auto number = parseInteger<std::int32_t>(value);
        if (!number || *number < min) {
            failOn(name, "not a valid integer");
            return 0;
        }
        return *number;
    }
    bool flag(std::string_view name) {
        const std::string value = text(name);
        if (ok() && value != "0" && value != "1") {
            failOn(name, "not 0 or 1");
        }
        return value == "1";
    }
    std::string decimal(std::string_view name) {
        std::string value = text(name);
        if (ok() && !isDecimal(value)) {
            failOn(name, "not a decimal number");
        }
        return value;
    }
    std::int64_t playerId() {
        const std::string value = text("playerId");
        if (!ok()) {
            return 0;
        }
        const auto id = parseInteger<std::int64_t>(value);
        if (!id || *id < 1) {
            failOn("playerId", "not a valid player id");
            return 0;
        }
        return *id;
    }
    void failOn(std::string_view name, std::string_view what) {
        if (ok()) {
            _error = "\"" + std::string(name) + "\" " + std::string(what);
        }
    }

private:
    static constexpr std::int32_t kMin32 = std::numeric_limits<std::int32_t>::min();
    const Form& _form;
    std::string _error;
};

std::optional<std::int32_t> jsonInt32(const ordered_json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end() || !it->is_number_integer()) {
        return std::nullopt;
    }
    const auto v = it->get<std::int64_t>();
    if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max()) {
        return std::nullopt;
    }
    return static_cast<std::int32_t>(v);
}

bool readProgress(const std::string& text, std::vector<ProgressRecord>& out, FieldReader& fields) {
    const ordered_json array = ordered_json::parse(text, nullptr, false);
    if (array.is_discarded() || !array.is_array()) {
        fields.failOn("progress", "not a JSON array");
        return false;
    }
    for (const ordered_json& item : array) {
        if (!item.is_object()) {
            fields.failOn("progress", "holds a record that is not an object");
            return false;
        }
        const auto name = item.find("stepName");
        const auto count = jsonInt32(item, "stepCount");
        const auto duration = jsonInt32(item, "stepDuration");
        const auto status = jsonInt32(item, "status");
        if (name == item.end() || !name->is_string() || name->get_ref<const std::string&>().empty()) {
            fields.failOn("progress", "holds a record without a stepName");
            return false;
        }
        // A finished step counts at least once and never takes negative time.
        if (!count || *count < 1 || !duration || *duration < 0 || !status) {
            fields.failOn("progress", "holds a record with a bad stepCount, stepDuration or status");
            return false;
        }
        out.push_back({name->get<std::string>(), *count, *duration, *status});
    }
    return true;
}

std::string fieldsJson(const Form& form) {
    ordered_json fields = ordered_json::object();
    for (const FormField& field : form.fields()) {
        if (field.name != "secretKey") {
            fields[field.name] = field.value;
        }
    }
    return fields.dump();
}

bool isFormContentType(std::string_view contentType) {
    const std::string_view type = contentType.substr(0, contentType.find(';'));
    static constexpr std::string_view kForm = "application/x-www-form-urlencoded";
    std::string_view trimmed = type;
    while (!trimmed.empty() && trimmed.back() == ' ') {
        trimmed.remove_suffix(1);
    }
    return trimmed.size() == kForm.size() &&
           std::equal(trimmed.begin(), trimmed.end(), kForm.begin(),
                      [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
}

bool isPrintableKey(std::string_view key) {
    return !key.empty() && key.size() <= RequestHandler::kMaxKeyLength &&
           std::all_of(key.begin(), key.end(), [](char c) { return c > ' ' && c < 0x7F; });
}

}  // namespace

Answer makeRefusal(ReturnCode code, std::string reason, int httpStatus) {
    Answer answer;
    answer.httpStatus = httpStatus;
    answer.code = code;
    answer.body = ordered_json{{"ServerReturnCode", toInt(code)}, {"message", reason}}.dump();
    answer.reason = std::move(reason);
    return answer;
}

RequestHandler::RequestHandler(TrackerConfig config, Store& store, Clock clock)
    : _config(std::move(config)), _store(store), _clock(std::move(clock)) {
    if (!_clock) {
        _clock = [] {
            using namespace std::chrono;
            return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
        };
    }
}

std::span<const std::string_view> RequestHandler::endpoints() { return kEndpoints; }

bool RequestHandler::isEndpoint(std::string_view endpoint) {
    return std::find(kEndpoints.begin(), kEndpoints.end(), endpoint) != kEndpoints.end();
}

Answer RequestHandler::handle(std::string_view endpoint, std::string_view contentType, std::string_view body,
                              std::optional<std::string_view> idempotencyKey) const {
    if (!isEndpoint(endpoint)) {
        return makeRefusal(ReturnCode::UnknownEndpoint, "unknown endpoint", 404);
    }
    if (idempotencyKey && !isPrintableKey(*idempotencyKey)) {
        return makeRefusal(
            ReturnCode::MalformedRequest,
            "Idempotency-Key is not 1 to " + std::to_string(kMaxKeyLength) + " printable ASCII characters");
    }
    if (!isFormContentType(contentType)) {
        return makeRefusal(ReturnCode::MalformedRequest, "body is not application/x-www-form-urlencoded");
    }
    std::string parseError;
    const std::optional<Form> parsed = parseForm(body, &parseError);
    if (!parsed) {
        return makeRefusal(ReturnCode::MalformedRequest, "malformed form: " + parseError);
    }
    const Form& form = *parsed;
    if (const std::string* repeated = form.firstRepeatedName()) {
        return makeRefusal(ReturnCode::MalformedRequest, "field \"" + *repeated + "\" given twice");
    }
    const std::string* apiVersion = form.find("clientApiVersion");
    if (apiVersion == nullptr || *apiVersion != "1") {
        return makeRefusal(ReturnCode::UnsupportedApiVersion, "clientApiVersion is not 1");
    }
    const std::string* gameText = form.find("gameId");
    const auto gameId = gameText ? parseInteger<std::int32_t>(*gameText) : std::nullopt;
    const GameConfig* game = gameId ? _config.findGame(*gameId) : nullptr;
    if (game == nullptr) {
        return makeRefusal(ReturnCode::UnknownGame, "unknown gameId");
    }
    const std::string* secret = form.find("secretKey");
    if (secret == nullptr || !game->secretKey.matches(*secret)) {
        Answer refusal = makeRefusal(ReturnCode::WrongSecretKey, "wrong secretKey");
        refusal.gameId = game->gameId;
        return refusal;
    }

    const std::int64_t now = _clock();
    FieldReader fields(form);
    const auto refuseField = [&] {
        Answer refusal = makeRefusal(ReturnCode::InvalidField, "invalid field: " + fields.error());
        refusal.gameId = game->gameId;
        return refusal;
    };
    const auto storageFailed = [&] {
        Answer refusal = makeRefusal(ReturnCode::TryAgain, "storage failed", 500);
        refusal.gameId = game->gameId;
        return refusal;
    };

    if (endpoint == "/initialize") {
        InitializeFields init;
        init.platform = fields.int32("platform");
        init.environment = fields.int32("environment");
        init.deviceId = fields.nonEmptyText("deviceId");
        init.userAge = fields.int32("userAge");
        init.lang = fields.text("lang");
        init.deviceModel = fields.text("deviceModel");
        init.deviceOs = fields.text("deviceOs");
        init.clientVersion = fields.decimal("clientVersion");
        init.advertiserId = fields.optionalText("advertiserId");
        init.refSource = fields.text("refSource");
        init.adjustId = fields.text("adjustId");
        if (!fields.ok()) {
            return refuseField();
        }
        const StoreOutcome stored = _store.initialize(game->gameId, init, fieldsJson(form), now);
        if (stored.result != StoreResult::Stored) {
            return storageFailed();
        }
        GameConfig effective = *game;
        if (_live != nullptr) {
            _live->applyTo(effective, stored.playerId);
        }
        ordered_json answer{{"ServerReturnCode", 0}, {"playerId", stored.playerId}};
        if (effective.abTestId && effective.abTestGroup) {
            answer["abTestId"] = *effective.abTestId;
            answer["abTestGroup"] = *effective.abTestGroup;
        }
        answer["gameSettings"] = effective.gameSettings.dump();
        answer["serverTime"] = now;
        if (!effective.remoteSettings.is_null()) {
            answer["settings"] = effective.remoteSettings.dump();
        }
        if (effective.qualitySetting) {
            answer["qualitySetting"] = *effective.qualitySetting;
        }
        Answer ok;
        ok.body = answer.dump();
        ok.gameId = game->gameId;
        ok.playerId = stored.playerId;
        return ok;
    }

    AcceptedRequest request;
    request.endpoint = std::string(endpoint);
    request.gameId = game->gameId;
    request.receivedAt = now;
    if (endpoint == "/performance") {
        fields.text("deviceModel");
        fields.text("deviceOs");
        fields.int32("qualitySetting");
        fields.int32("initialFps");
        fields.int32("finalFps");
    } else {
        request.playerId = fields.playerId();
        if (endpoint == "/updatePlayerProgress") {
            const std::string progress = fields.text("progress");
            if (fields.ok()) {
                readProgress(progress, request.progress, fields);
            }
        } else if (endpoint == "/updateSession") {
            SessionRecord session;
            session.duration = fields.int32("duration", 0);
            if (form.find("impressionData") != nullptr) {
                const std::string ledger = fields.text("impressionData");
                const ordered_json parsed = ordered_json::parse(ledger, nullptr, false);
                if (parsed.is_discarded() || !parsed.is_object()) {
                    fields.failOn("impressionData", "not a JSON object");
                }
                session.impressionData = ledger;
            } else {
                session.rewardedWatched = fields.int32("rewardedWatched", 0);
                session.interstitialWatched = fields.int32("interstitialWatched", 0);
                session.bannerWatched = fields.int32("bannerWatched", 0);
            }
            request.session = std::move(session);
        } else if (endpoint == "/payment") {
            fields.flag("isSubscription");
            fields.nonEmptyText("receipt");
            if (form.find("price") != nullptr) {
                fields.decimal("price");
            }
            fields.flag("userInitiated");
        } else if (endpoint == "/updatePlayerPushAttributes") {
            request.pushToken = fields.nonEmptyText("pushToken");
        } else if (endpoint == "/updatePlayerAbTestAttributes") {
            request.abTestId = fields.int32("abTestId");
            request.abTestGroup = fields.int32("abTestGroup");
        } else if (endpoint == "/updatePlayerAdvertiserId") {
            request.advertiserId = fields.nonEmptyText("advertiserId");
        }
    }
    if (!fields.ok()) {
        return refuseField();
    }
    request.fieldsJson = fieldsJson(form);
    const std::string accepted = ordered_json{{"ServerReturnCode", 0}}.dump();
    if (idempotencyKey) {
        request.idempotencyKey = std::string(*idempotencyKey);
        request.answer = accepted;
    }
    const StoreOutcome stored = _store.record(request);
    if (stored.result == StoreResult::UnknownPlayer) {
        Answer refusal = makeRefusal(ReturnCode::UnknownPlayer, "unknown playerId");
        refusal.gameId = game->gameId;
        return refusal;
    }
    if (stored.result != StoreResult::Stored && stored.result != StoreResult::Repeated) {
        return storageFailed();
    }
    Answer ok;
    ok.body = stored.result == StoreResult::Repeated ? stored.answer : accepted;
    ok.gameId = game->gameId;
    ok.playerId = request.playerId;
    if (stored.result == StoreResult::Repeated) {
        ok.reason = "repeated key, stored before";
    }
    return ok;
}

}  // namespace tracker
