#pragma once
// Reading values of the JSON model the way the client's consumers need them:
// as the text a value writes itself as, and through the standard conversion
// between integers, floats, texts and booleans.

#include <concepts>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <type_traits>

#include "gm/invariant_culture.hpp"
#include "runtime/utils/json_value.hpp"

namespace NuvixGM {

class ValueConversion {
public:
    // A text itself; an integer in decimal; a double in the general format;
    // a boolean as True or False; a map or a list as its compact JSON text.
    // None for the none value.
    static std::optional<std::string> ToText(const NuvixUtils::JsonValue& value);

    // The standard conversion: integers, doubles, texts and booleans convert
    // into each other (a double to an integer rounds half to even; a text is
    // parsed in the invariant culture; true is 1); a value out of the target's
    // range, an unparsable text, a map, a list and the none value do not.
    // std::optional<U> targets also take the none value, as none.
    template <class T>
    static std::optional<T> To(const NuvixUtils::JsonValue& value);

private:
    template <class T>
    struct IsOptional : std::false_type {};
    template <class U>
    struct IsOptional<std::optional<U>> : std::true_type {};

    static std::optional<std::int64_t> ToInteger(const NuvixUtils::JsonValue& value, std::int64_t min,
                                                 std::int64_t max);
    static std::optional<double> ToDouble(const NuvixUtils::JsonValue& value);
    static std::optional<float> ToFloat(const NuvixUtils::JsonValue& value);
    static std::optional<bool> ToBool(const NuvixUtils::JsonValue& value);
    static std::optional<std::string> ToString(const NuvixUtils::JsonValue& value);
};

template <class T>
std::optional<T> ValueConversion::To(const NuvixUtils::JsonValue& value) {
    if constexpr (IsOptional<T>::value) {
        if (value.isNone()) return T{};
        auto inner = To<typename T::value_type>(value);
        if (!inner) return std::nullopt;
        return T{std::move(*inner)};
    } else if constexpr (std::same_as<T, bool>) {
        return ToBool(value);
    } else if constexpr (std::signed_integral<T>) {
        auto wide = ToInteger(value, static_cast<std::int64_t>(std::numeric_limits<T>::min()),
                              static_cast<std::int64_t>(std::numeric_limits<T>::max()));
        if (!wide) return std::nullopt;
        return static_cast<T>(*wide);
    } else if constexpr (std::same_as<T, float>) {
        return ToFloat(value);
    } else if constexpr (std::same_as<T, double>) {
        return ToDouble(value);
    } else if constexpr (std::same_as<T, std::string>) {
        return ToString(value);
    } else {
        static_assert(std::same_as<T, void>, "ValueConversion: unsupported target type");
    }
}

}  // namespace NuvixGM
