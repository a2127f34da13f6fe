#include "tracker/protocol/field_limits.hpp"

#include <algorithm>
#include <array>

namespace tracker {

namespace {

// An integer field's text: a 64-bit number is at most 20 characters.
constexpr std::size_t kIntegerBytes = 24;
// Device and install texts: the longest model or OS text a phone reports is well under 100.
constexpr std::size_t kDeviceTextBytes = 256;
// Identifiers made by a platform (device, advertising, push): a few dozen characters.
constexpr std::size_t kIdentifierBytes = 256;
// JSON the client builds: a batch of progress records or the session's impression ledger.
// A record is about 80 bytes; 1,500 of them fit.
constexpr std::size_t kJsonBytes = 128 * 1024;
// A store receipt (base64) runs to some tens of KiB.
constexpr std::size_t kReceiptBytes = 256 * 1024;

constexpr std::array kCommon{
    FieldLimit{"clientApiVersion", 8},
    FieldLimit{"secretKey", 1024},
    FieldLimit{"gameId", kIntegerBytes},
};

constexpr std::array kInitialize{
    FieldLimit{"platform", kIntegerBytes},
    FieldLimit{"environment", kIntegerBytes},
    FieldLimit{"deviceId", kIdentifierBytes},
    FieldLimit{"userAge", kIntegerBytes},
    FieldLimit{"lang", 64, true},
    FieldLimit{"deviceModel", kDeviceTextBytes, true},
    FieldLimit{"deviceOs", kDeviceTextBytes, true},
    FieldLimit{"clientVersion", 32},
    FieldLimit{"advertiserId", kIdentifierBytes},
    FieldLimit{"refSource", kDeviceTextBytes, true},
    FieldLimit{"adjustId", kIdentifierBytes, true},
};

constexpr std::array kProgress{
    FieldLimit{"playerId", kIntegerBytes},
    FieldLimit{"progress", kJsonBytes},
};

constexpr std::array kSession{
    FieldLimit{"playerId", kIntegerBytes},        FieldLimit{"duration", kIntegerBytes},
    FieldLimit{"rewardedWatched", kIntegerBytes}, FieldLimit{"interstitialWatched", kIntegerBytes},
    FieldLimit{"bannerWatched", kIntegerBytes},   FieldLimit{"impressionData", kJsonBytes},
};

constexpr std::array kPayment{
    FieldLimit{"playerId", kIntegerBytes},
    FieldLimit{"isSubscription", 1},
    FieldLimit{"receipt", kReceiptBytes},
    FieldLimit{"price", 32},
    FieldLimit{"currency", 64},  // a code of 3 letters, or a store's own name for one
    FieldLimit{"userInitiated", 1},
};

constexpr std::array kPushAttributes{
    FieldLimit{"playerId", kIntegerBytes},
    FieldLimit{"pushToken", 1024},  // APNs and FCM tokens run to a few hundred characters
};

constexpr std::array kAbTestAttributes{
    FieldLimit{"playerId", kIntegerBytes},
    FieldLimit{"abTestId", kIntegerBytes},
    FieldLimit{"abTestGroup", kIntegerBytes},
};

constexpr std::array kAdvertiserId{
    FieldLimit{"playerId", kIntegerBytes},
    FieldLimit{"advertiserId", kIdentifierBytes},
};

constexpr std::array kPerformance{
    FieldLimit{"deviceModel", kDeviceTextBytes, true},
    FieldLimit{"deviceOs", kDeviceTextBytes, true},
    FieldLimit{"qualitySetting", kIntegerBytes},
    FieldLimit{"initialFps", kIntegerBytes},
    FieldLimit{"finalFps", kIntegerBytes},
};

struct EndpointLimits {
    std::string_view endpoint;
    std::span<const FieldLimit> fields;
};

constexpr std::array kEndpoints{
    EndpointLimits{"/initialize", kInitialize},
    EndpointLimits{"/updatePlayerProgress", kProgress},
    EndpointLimits{"/updateSession", kSession},
    EndpointLimits{"/payment", kPayment},
    EndpointLimits{"/updatePlayerPushAttributes", kPushAttributes},
    EndpointLimits{"/updatePlayerAbTestAttributes", kAbTestAttributes},
    EndpointLimits{"/updatePlayerAdvertiserId", kAdvertiserId},
    EndpointLimits{"/performance", kPerformance},
};

const FieldLimit* findIn(std::span<const FieldLimit> limits, std::string_view name) {
    const auto it = std::find_if(limits.begin(), limits.end(),
                                 [&](const FieldLimit& limit) { return limit.name == name; });
    return it == limits.end() ? nullptr : &*it;
}

}  // namespace

std::size_t utf8PrefixLength(std::string_view text, std::size_t bytes) {
    if (text.size() <= bytes) {
        return text.size();
    }
    std::size_t length = bytes;
    while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0u) == 0x80u) {
        --length;  // text[length] continues a character: cut before that character
    }
    return length;
}

std::span<const FieldLimit> commonFieldLimits() { return kCommon; }

std::span<const FieldLimit> endpointFieldLimits(std::string_view endpoint) {
    const auto it = std::find_if(kEndpoints.begin(), kEndpoints.end(),
                                 [&](const EndpointLimits& limits) { return limits.endpoint == endpoint; });
    return it == kEndpoints.end() ? std::span<const FieldLimit>{} : it->fields;
}

const FieldLimit* findFieldLimit(std::string_view endpoint, std::string_view name) {
    if (const FieldLimit* common = findIn(kCommon, name)) {
        return common;
    }
    return findIn(endpointFieldLimits(endpoint), name);
}

}  // namespace tracker
