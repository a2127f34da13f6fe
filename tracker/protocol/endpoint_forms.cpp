/*
 * Reads each endpoint's form through a FieldReader, which collects the problems, and puts the
 * values into the player or the report. Most readers go on after a bad field, so the contents of
 * `out` count only if the reader reports no problem. Payment and performance fields are read just
 * for the checks, and their values are dropped. Progress and impression data arrive as JSON inside
 * a form field and are parsed here.
 */
#include "tracker/protocol/endpoint_forms.hpp"

#include "tracker/protocol/field_limits.hpp"

#include <nlohmann/json.hpp>

#include <limits>

namespace tracker {

using nlohmann::ordered_json;

namespace {

std::optional<std::int32_t> jsonInt32(const ordered_json& object, const char* key) {
    const auto it = object.find(key);
    // A missing key, a string such as "5" and a fraction such as 1.0 all give nullopt, so the
    // caller has one case to test.
    if (it == object.end() || !it->is_number_integer()) {
        return std::nullopt;
    }
    const auto v = it->get<std::int64_t>();
    if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max()) {
        return std::nullopt;
    }
    return static_cast<std::int32_t>(v);
}

// Records are appended as they pass, so those before a bad one stay in `out` when this returns
// false. An empty array passes and adds nothing.
bool readProgress(const std::string& text, std::vector<ProgressRecord>& out, FieldReader& fields) {
    // The last argument turns exceptions off: malformed text comes back as a discarded value,
    // which the next line tests.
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
        // The order matters: the iterator is compared with end() before it is used, and the type
        // is checked before get_ref, which throws on a mismatch.
        if (name == item.end() || !name->is_string() || name->get_ref<const std::string&>().empty()) {
            fields.failOn("progress", "holds a record without a stepName");
            return false;
        }
        if (name->get_ref<const std::string&>().size() > kMaxStepNameBytes) {
            fields.failOn("progress",
                          "holds a stepName longer than " + std::to_string(kMaxStepNameBytes) + " bytes");
            return false;
        }
        // A finished step counts at least once and never takes negative time.
        if (!count || *count < 1 || !duration || *duration < 0 || !status) {
            fields.failOn("progress", "holds a record with a bad stepCount, stepDuration or status");
            return false;
        }
        // The optionals can be dereferenced here because the test above refused a record lacking
        // any of them.
        out.push_back({name->get<std::string>(), *count, *duration, *status});
    }
    return true;
}

}  // namespace

void readInitializeForm(FieldReader& fields, EndpointFields& out) {
    // Fills `player` rather than `report`, and reads no playerId.
    InitializeFields& init = out.player;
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
}

void readProgressForm(FieldReader& fields, EndpointFields& out) {
    out.report.playerId = fields.playerId();
    const std::string progress = fields.text("progress");
    // The JSON is parsed only if the reader has no problem so far, so a form already refused costs
    // no parsing and keeps its first failure.
    if (fields.ok()) {
        readProgress(progress, out.report.progress, fields);
    }
}

void readSessionForm(FieldReader& fields, EndpointFields& out) {
    out.report.playerId = fields.playerId();
    SessionRecord session;
    session.duration = fields.int32("duration", 0);
    // A session comes in one of two shapes: with an impression ledger, or with three separate
    // counters. When the ledger is present the counters are not read, even if they were sent.
    if (fields.form().find("impressionData") != nullptr) {
        const std::string ledger = fields.text("impressionData");
        const ordered_json parsed = ordered_json::parse(ledger, nullptr, false);
        if (parsed.is_discarded() || !parsed.is_object()) {
            fields.failOn("impressionData", "not a JSON object");
        }
        // The text is kept exactly as sent; the parsed value served only to check that it is an
        // object.
        session.impressionData = ledger;
    } else {
        session.rewardedWatched = fields.int32("rewardedWatched", 0);
        session.interstitialWatched = fields.int32("interstitialWatched", 0);
        session.bannerWatched = fields.int32("bannerWatched", 0);
    }
    out.report.session = std::move(session);
}

// Checked only: the payment's fields are kept with the request's other fields.
void readPaymentForm(FieldReader& fields, EndpointFields& out) {
    out.report.playerId = fields.playerId();
    // The return value is dropped on purpose: the call matters for the problem it leaves in
    // `fields`.
    fields.flag("isSubscription");
    fields.nonEmptyText("receipt");
    // The price may be left out, but one that is sent must be a valid decimal.
    if (fields.form().find("price") != nullptr) {
        fields.decimal("price");
    }
    fields.flag("userInitiated");
}

void readPushAttributesForm(FieldReader& fields, EndpointFields& out) {
    out.report.playerId = fields.playerId();
    out.report.pushToken = fields.nonEmptyText("pushToken");
}

void readAbTestAttributesForm(FieldReader& fields, EndpointFields& out) {
    out.report.playerId = fields.playerId();
    out.report.abTestId = fields.int32("abTestId");
    out.report.abTestGroup = fields.int32("abTestGroup");
}

void readAdvertiserIdForm(FieldReader& fields, EndpointFields& out) {
    out.report.playerId = fields.playerId();
    // Read as non-empty here, while the initialize form reads the same field as optional.
    out.report.advertiserId = fields.nonEmptyText("advertiserId");
}

// A device's figures, not a player's: no "playerId". Checked only, as for payments.
void readPerformanceForm(FieldReader& fields, EndpointFields&) {
    fields.text("deviceModel");
    fields.text("deviceOs");
    fields.int32("qualitySetting");
    fields.int32("initialFps");
    fields.int32("finalFps");
}

}  // namespace tracker
