#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace NuvixCoroutine {

// A routine key that may be absent ("none"): absent keys are generated from
// the routine. Built from text, or from nothing (std::nullopt, nullptr or a
// null const char*); an empty text is a key of its own, not an absent one.
class CoroutineKey {
public:
    CoroutineKey() = default;
    CoroutineKey(std::nullopt_t) {}  // NOLINT: implicit on purpose, as for every ctor here
    CoroutineKey(std::nullptr_t) {}  // NOLINT
    CoroutineKey(const char* key) {  // NOLINT
        if (key) _key = key;
    }
    CoroutineKey(std::string key) : _key(std::move(key)) {}         // NOLINT
    CoroutineKey(std::string_view key) : _key(std::string(key)) {}  // NOLINT

    bool has_value() const { return _key.has_value(); }
    const std::string& value() const { return *_key; }

private:
    std::optional<std::string> _key;
};

}  // namespace NuvixCoroutine
