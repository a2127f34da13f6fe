#pragma once
// The fields each endpoint may carry and the most bytes each may hold. A request is checked
// against these before anything is read, and only these fields are ever stored.

#include <cstddef>
#include <span>
#include <string_view>

namespace tracker {

struct FieldLimit {
    std::string_view name;
    std::size_t maxBytes;  // of the decoded value
    // A text the device names itself by (model, OS, ...): a longer one is cut to maxBytes on
    // a character boundary, not refused, since a refused handshake would keep that install
    // from ever starting. Any other field over its limit is refused.
    bool cutToFit = false;
};

// `text` shortened to at most `bytes` without splitting a UTF-8 character.
std::size_t utf8PrefixLength(std::string_view text, std::size_t bytes);

// Every request's own fields: "clientApiVersion", "secretKey", "gameId".
std::span<const FieldLimit> commonFieldLimits();
// One endpoint's fields beyond the common ones; empty for an unknown endpoint.
std::span<const FieldLimit> endpointFieldLimits(std::string_view endpoint);
// The limit of `name` for `endpoint` (common fields included), or nullptr when the
// endpoint defines no such field.
const FieldLimit* findFieldLimit(std::string_view endpoint, std::string_view name);

// A progress record's "stepName". A level's name is "L" and its number; 64 bytes leave room
// for any name a game makes while keeping a page of every step small.
inline constexpr std::size_t kMaxStepNameBytes = 64;

}  // namespace tracker
