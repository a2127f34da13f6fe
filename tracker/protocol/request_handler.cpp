/*
 * Checks a tracker request, dispatches it by endpoint and builds the JSON answer. handle() finds
 * the endpoint in a fixed table, then runs the refuse functions in turn, each returning an Answer
 * to stop or nothing to go on. What passes goes to runEndpoint(), which reads the typed fields and
 * calls either answerHandshake() or storeReport(). Later steps rely on earlier ones:
 * refuseCaller() sets the game pointer, and the texts that get stored have been validated by
 * parseForm() and shortened by refuseLongField().
 */
#include "tracker/protocol/request_handler.hpp"

#include "tracker/protocol/endpoint_forms.hpp"
#include "tracker/protocol/field_limits.hpp"
#include "tracker/protocol/form.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>

namespace tracker {

using nlohmann::ordered_json;

namespace {

// A request that passed the checks every endpoint shares, with what its handler needs.
struct CheckedRequest {
    std::string_view endpoint;
    // The references and views borrow from handle()'s locals and arguments, so a handler must copy
    // what it keeps, as storeReport() does with the key.
    const Form& form;
    const GameConfig& game;
    std::int64_t now;
    std::optional<std::string_view> idempotencyKey;
    Store& store;
    const LiveSettings* live;
};

using EndpointHandler = Answer (*)(const CheckedRequest& request, EndpointFields& fields);

// Declared ahead because the endpoint table below takes their addresses before they are defined.
Answer answerHandshake(const CheckedRequest& request, EndpointFields& fields);
Answer storeReport(const CheckedRequest& request, EndpointFields& fields);

struct Endpoint {
    std::string_view name;  // as it follows the base path
    FormReader read;
    EndpointHandler handle;
};

// The protocol's endpoints: what is not here is answered "unknown endpoint".
constexpr std::array kEndpoints{
    Endpoint{"/initialize", readInitializeForm, answerHandshake},
    Endpoint{"/updatePlayerProgress", readProgressForm, storeReport},
    Endpoint{"/updateSession", readSessionForm, storeReport},
    Endpoint{"/payment", readPaymentForm, storeReport},
    Endpoint{"/updatePlayerPushAttributes", readPushAttributesForm, storeReport},
    Endpoint{"/updatePlayerAbTestAttributes", readAbTestAttributesForm, storeReport},
    Endpoint{"/updatePlayerAdvertiserId", readAdvertiserIdForm, storeReport},
    Endpoint{"/performance", readPerformanceForm, storeReport},
};

// Built from the table at compile time, so the list cannot drift from it, and the span that
// endpoints() returns refers to static storage.
constexpr auto kEndpointNames = [] {
    std::array<std::string_view, kEndpoints.size()> names{};
    std::transform(kEndpoints.begin(), kEndpoints.end(), names.begin(),
                   [](const Endpoint& endpoint) { return endpoint.name; });
    return names;
}();

// Matches the whole name, with its leading slash and in its exact case.
const Endpoint* findEndpoint(std::string_view name) {
    const auto it = std::find_if(kEndpoints.begin(), kEndpoints.end(),
                                 [&](const Endpoint& endpoint) { return endpoint.name == name; });
    return it == kEndpoints.end() ? nullptr : &*it;
}

// A refusal after the game is known names it in the log line.
Answer refusalFor(const GameConfig& game, ReturnCode code, std::string reason, int httpStatus = 200) {
    Answer refusal = makeRefusal(code, std::move(reason), httpStatus);
    refusal.gameId = game.gameId;
    return refusal;
}

Answer storageFailed(const GameConfig& game) {
    return refusalFor(game, ReturnCode::TryAgain, "storage failed", 500);
}

// The endpoint's own fields and the common ones but the key; a field the protocol does not
// define is ignored and never stored.
std::string fieldsJson(std::string_view endpoint, const Form& form) {
    ordered_json fields = ordered_json::object();
    for (const FormField& field : form.fields()) {
        if (field.name != "secretKey" && findFieldLimit(endpoint, field.name) != nullptr) {
            fields[field.name] = field.value;
        }
    }
    // dump() throws on invalid UTF-8 by default; parseForm() has already refused such text, and
    // cutting a value keeps its characters whole.
    return fields.dump();
}

bool isFormContentType(std::string_view contentType) {
    // With no ';' find() gives npos and the whole header is kept. Parameters such as ";
    // charset=utf-8" are dropped, and a space before the ';' is trimmed below; a leading space is
    // not, so it makes the type fail.
    const std::string_view type = contentType.substr(0, contentType.find(';'));
    static constexpr std::string_view kForm = "application/x-www-form-urlencoded";
    std::string_view trimmed = type;
    while (!trimmed.empty() && trimmed.back() == ' ') {
        trimmed.remove_suffix(1);
    }
    // The sizes are compared first, since std::equal reads as many characters of kForm as trimmed
    // has. Only the header's side is lowered because kForm is lowercase already.
    return trimmed.size() == kForm.size() &&
           std::equal(trimmed.begin(), trimmed.end(), kForm.begin(),
                      [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
}

bool isPrintableKey(std::string_view key) {
    // Bytes of 0x80 and up fail whether char is signed or not: as negative values they are not
    // above ' ', as positive ones not below 0x7F.
    return !key.empty() && key.size() <= RequestHandler::kMaxKeyLength &&
           std::all_of(key.begin(), key.end(), [](char c) { return c > ' ' && c < 0x7F; });
}

// The headers: an Idempotency-Key, when sent, and the form's content type.
std::optional<Answer> refuseHead(std::string_view contentType,
                                 std::optional<std::string_view> idempotencyKey) {
    if (idempotencyKey && !isPrintableKey(*idempotencyKey)) {
        return makeRefusal(ReturnCode::MalformedRequest, "Idempotency-Key is not 1 to " +
                                                             std::to_string(RequestHandler::kMaxKeyLength) +
                                                             " printable ASCII characters");
    }
    if (!isFormContentType(contentType)) {
        return makeRefusal(ReturnCode::MalformedRequest, "body is not application/x-www-form-urlencoded");
    }
    return std::nullopt;
}

// The body: a well-formed form naming each field once.
std::optional<Answer> refuseForm(const std::optional<Form>& form, const std::string& parseError) {
    if (!form) {
        return makeRefusal(ReturnCode::MalformedRequest, "malformed form: " + parseError);
    }
    // With a repeat, find() would check the first value while fieldsJson() would store the last,
    // so repeats end here, even those of fields the endpoint does not define.
    if (const std::string* repeated = form->firstRepeatedName()) {
        return makeRefusal(ReturnCode::MalformedRequest, "field \"" + *repeated + "\" given twice");
    }
    return std::nullopt;
}

// The fields every request carries: the API version, a configured game and its key.
std::optional<Answer> refuseCaller(const TrackerConfig& config, const Form& form, const GameConfig*& game) {
    const std::string* apiVersion = form.find("clientApiVersion");
    if (apiVersion == nullptr || *apiVersion != "1") {
        return makeRefusal(ReturnCode::UnsupportedApiVersion, "clientApiVersion is not 1");
    }
    const std::string* gameText = form.find("gameId");
    const auto gameId = gameText ? parseInteger<std::int32_t>(*gameText) : std::nullopt;
    // Text that is no 32-bit integer takes the same path as an id that is not configured. When
    // this function returns nothing, game is non-null, which handle() relies on.
    game = gameId ? config.findGame(*gameId) : nullptr;
    if (game == nullptr) {
        return makeRefusal(ReturnCode::UnknownGame, "unknown gameId");
    }
    // The key belongs to the game, so the game must be found first; from here on a refusal can
    // name it.
    const std::string* secret = form.find("secretKey");
    if (secret == nullptr || !game->secretKey.matches(*secret)) {
        return refusalFor(*game, ReturnCode::WrongSecretKey, "wrong secretKey");
    }
    return std::nullopt;
}

// Each field the endpoint defines within its length, before any is read or stored: a device
// text is cut to fit, any other field over its limit refused.
std::optional<Answer> refuseLongField(std::string_view endpoint, Form& form, const GameConfig& game) {
    for (std::size_t i = 0; i < form.size(); ++i) {
        const FormField& field = form.fields()[i];
        const FieldLimit* limit = findFieldLimit(endpoint, field.name);
        // A field without a limit is one the endpoint does not define: it passes at any length,
        // and fieldsJson() leaves it out.
        if (limit == nullptr || field.value.size() <= limit->maxBytes) {
            continue;
        }
        if (limit->cutToFit) {
            // cutValue() shortens the string in place, so field stays valid. With a limit of 5
            // bytes, "abcdé" (6 bytes) is cut to 4, as é takes two.
            form.cutValue(i, utf8PrefixLength(field.value, limit->maxBytes));
            continue;
        }
        return refusalFor(game, ReturnCode::InvalidField,
                          "invalid field: \"" + field.name + "\" longer than " +
                              std::to_string(limit->maxBytes) + " bytes");
    }
    return std::nullopt;
}

// The game's and the player's share of requests; over it, "try again later".
std::optional<Answer> refuseOverRate(ReportRate& rate, const Form& form, const GameConfig& game,
                                     std::int64_t now) {
    const std::string* playerText = form.find("playerId");
    // A missing or unreadable id becomes 0, for which take() charges the game's bucket alone.
    const std::int64_t playerId =
        playerText != nullptr ? parseInteger<std::int64_t>(*playerText).value_or(0) : 0;
    if (rate.take(game.gameId, playerId, now)) {
        return std::nullopt;
    }
    return refusalFor(game, ReturnCode::TryAgain, "over the request rate, try again later", 429);
}

Answer runEndpoint(const Endpoint& endpoint, const CheckedRequest& request) {
    FieldReader reader(request.form);
    EndpointFields fields;
    endpoint.read(reader, fields);
    // A failed read does not stop the ones after it and still yields a value, so the fields must
    // not reach the handler until ok() is checked.
    if (!reader.ok()) {
        return refusalFor(request.game, ReturnCode::InvalidField, "invalid field: " + reader.error());
    }
    return endpoint.handle(request, fields);
}

// The handshake stores or finds the player and answers with the game's values in force.
Answer answerHandshake(const CheckedRequest& request, EndpointFields& fields) {
    const StoreOutcome stored = request.store.initialize(
        request.game.gameId, fields.player, fieldsJson(request.endpoint, request.form), request.now);
    if (stored.result == StoreResult::UnknownGame) {
        return makeRefusal(ReturnCode::UnknownGame, "unknown gameId");
    }
    if (stored.result != StoreResult::Stored) {
        return storageFailed(request.game);
    }
    // A copy, since applyTo() changes the values for this player while the configuration serves
    // every request. It comes after the store call because applyTo() needs the player id.
    GameConfig effective = request.game;
    if (request.live != nullptr) {
        request.live->applyTo(effective, stored.playerId);
    }
    ordered_json answer{{"ServerReturnCode", 0}, {"playerId", stored.playerId}};
    if (effective.abTestId && effective.abTestGroup) {
        answer["abTestId"] = *effective.abTestId;
        answer["abTestGroup"] = *effective.abTestGroup;
    }
    // The settings travel as JSON text inside a string: {"a":1} is sent as "{\"a\":1}".
    answer["gameSettings"] = effective.gameSettings.dump();
    answer["serverTime"] = request.now;
    if (!effective.remoteSettings.is_null()) {
        answer["settings"] = effective.remoteSettings.dump();
    }
    if (effective.qualitySetting) {
        answer["qualitySetting"] = *effective.qualitySetting;
    }
    Answer ok;
    ok.body = answer.dump();
    ok.gameId = request.game.gameId;
    ok.playerId = stored.playerId;
    return ok;
}

// Every other endpoint stores its report once (once per key, with one) and answers 0.
Answer storeReport(const CheckedRequest& request, EndpointFields& fields) {
    // The player id is not set here: it has to come from the endpoint's read function, and the
    // answer repeats it below.
    AcceptedRequest& report = fields.report;
    report.endpoint = std::string(request.endpoint);
    report.gameId = request.game.gameId;
    report.receivedAt = request.now;
    report.fieldsJson = fieldsJson(request.endpoint, request.form);
    const std::string accepted = ordered_json{{"ServerReturnCode", 0}}.dump();
    if (request.idempotencyKey) {
        report.idempotencyKey = std::string(*request.idempotencyKey);
        // The answer is stored with the key so that a repeat can be given the same body.
        report.answer = accepted;
    }
    const StoreOutcome stored = request.store.record(report);
    if (stored.result == StoreResult::UnknownGame) {
        return makeRefusal(ReturnCode::UnknownGame, "unknown gameId");
    }
    if (stored.result == StoreResult::UnknownPlayer) {
        return refusalFor(request.game, ReturnCode::UnknownPlayer, "unknown playerId");
    }
    if (stored.result == StoreResult::TooManySteps) {
        return refusalFor(request.game, ReturnCode::InvalidField,
                          "invalid field: \"progress\" names more than " +
                              std::to_string(StepNames::kMaxPerGame) + " distinct steps for the game");
    }
    // Repeated is a success too: a client that sends the same key again gets the stored body, not
    // an error.
    if (stored.result != StoreResult::Stored && stored.result != StoreResult::Repeated) {
        return storageFailed(request.game);
    }
    Answer ok;
    ok.body = stored.result == StoreResult::Repeated ? stored.answer : accepted;
    ok.gameId = request.game.gameId;
    ok.playerId = report.playerId;
    if (stored.result == StoreResult::Repeated) {
        ok.reason = "repeated key, stored before";
    }
    return ok;
}

}  // namespace

Answer makeRefusal(ReturnCode code, std::string reason, int httpStatus) {
    Answer answer;
    answer.httpStatus = httpStatus;
    answer.code = code;
    // The body copies reason, so it has to be built before reason is moved away below.
    answer.body = ordered_json{{"ServerReturnCode", toInt(code)}, {"message", reason}}.dump();
    answer.reason = std::move(reason);
    return answer;
}

// The store is held by reference and must outlive the handler. The rate limiter sits behind a
// pointer, which lets the const handle() still spend tokens.
RequestHandler::RequestHandler(TrackerConfig config, Store& store, Clock clock, ReportRates rates)
    : _config(std::move(config)),
      _store(store),
      _clock(std::move(clock)),
      _rate(std::make_unique<ReportRate>(rates)) {
    if (!_clock) {
        _clock = [] {
            using namespace std::chrono;
            return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
        };
    }
}

std::span<const std::string_view> RequestHandler::endpoints() { return kEndpointNames; }

bool RequestHandler::isEndpoint(std::string_view endpoint) { return findEndpoint(endpoint) != nullptr; }

// Each check refuses with the code of the first problem, in the order the codes rank.
Answer RequestHandler::handle(std::string_view endpoint, std::string_view contentType, std::string_view body,
                              std::optional<std::string_view> idempotencyKey) const {
    const Endpoint* target = findEndpoint(endpoint);
    if (target == nullptr) {
        return makeRefusal(ReturnCode::UnknownEndpoint, "unknown endpoint", 404);
    }
    if (std::optional<Answer> refusal = refuseHead(contentType, idempotencyKey)) {
        return std::move(*refusal);
    }
    std::string parseError;
    // The form owns the decoded secret; it is destroyed, and its values wiped, on every return
    // from here on.
    std::optional<Form> form = parseForm(body, &parseError);
    if (std::optional<Answer> refusal = refuseForm(form, parseError)) {
        return std::move(*refusal);
    }
    const GameConfig* game = nullptr;
    if (std::optional<Answer> refusal = refuseCaller(_config, *form, game)) {
        return std::move(*refusal);
    }
    // Read once so that the rate check, the stored time and the answer's serverTime agree.
    const std::int64_t now = _clock();
    // Comes after the key check, so a caller without the game's key spends none of its tokens.
    if (std::optional<Answer> refusal = refuseOverRate(*_rate, *form, *game, now)) {
        return std::move(*refusal);
    }
    if (std::optional<Answer> refusal = refuseLongField(endpoint, *form, *game)) {
        return std::move(*refusal);
    }
    return runEndpoint(*target, {endpoint, *form, *game, now, idempotencyKey, _store, _live});
}

}  // namespace tracker
