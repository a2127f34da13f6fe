/*
 * Converts a JSON value to a text, integer, floating point number or boolean by switching on its
 * kind, with none as the answer where no conversion exists. To in the header picks the helper for
 * the target type and, for integers, passes that type's limits, so a single 64-bit routine serves
 * the signed widths. Texts go through the invariant culture's parsers, so the result does not
 * depend on the machine's locale. The functions keep no state.
 */
#include "gm/value_conversion.hpp"

#include "runtime/utils/json_text.hpp"

#include <cmath>
#include <limits>

namespace NuvixGM {
namespace {

using NuvixUtils::JsonKind;
using NuvixUtils::JsonValue;

// Rounds half to even, as the standard conversion of a double to an integer does.
std::optional<std::int64_t> roundToInteger(double number, std::int64_t min, std::int64_t max) {
    // NaN has to go here: it compares false with everything, so it would pass the range test below
    // and reach a cast that is undefined for it.
    if (!std::isfinite(number)) return std::nullopt;
    // Follows the current rounding mode, which by default sends ties to the even neighbour: 2.5
    // gives 2, 3.5 gives 4.
    const double rounded = std::nearbyint(number);
    // Compared as doubles: max of int64 is not a double, 2^63 is the first one out.
    if (rounded < static_cast<double>(min) || rounded >= -static_cast<double>(min) ||
        rounded > static_cast<double>(max)) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(rounded);
}

}  // namespace

std::optional<std::string> ValueConversion::ToText(const JsonValue& value) {
    switch (value.kind()) {
    case JsonKind::None:
        return std::nullopt;
    case JsonKind::Text:
        return value.asString();
    case JsonKind::Int:
        return std::to_string(value.asInt());
    case JsonKind::Double:
        return InvariantCulture::FormatGeneral(value.asDouble());
    case JsonKind::Bool:
        return std::string(InvariantCulture::FormatBool(value.asBool()));
    case JsonKind::Map:
    case JsonKind::List:
        return NuvixUtils::ToCompactJson(value);
    }
    return std::nullopt;
}

std::optional<std::int64_t> ValueConversion::ToInteger(const JsonValue& value, std::int64_t min,
                                                       std::int64_t max) {
    switch (value.kind()) {
    case JsonKind::Int: {
        const std::int64_t integer = value.asInt();
        if (integer < min || integer > max) return std::nullopt;
        return integer;
    }
    case JsonKind::Double:
        return roundToInteger(value.asDouble(), min, max);
    case JsonKind::Bool:
        // Needs no range test, as 0 and 1 fit the signed types To asks for.
        return value.asBool() ? 1 : 0;
    case JsonKind::Text: {
        const auto parsed = InvariantCulture::ParseInt64(value.asStringView());
        if (!parsed || *parsed < min || *parsed > max) return std::nullopt;
        return parsed;
    }
    default:
        return std::nullopt;
    }
}

std::optional<double> ValueConversion::ToDouble(const JsonValue& value) {
    switch (value.kind()) {
    case JsonKind::Int:
        return static_cast<double>(value.asInt());
    case JsonKind::Double:
        return value.asDouble();
    case JsonKind::Bool:
        return value.asBool() ? 1.0 : 0.0;
    case JsonKind::Text:
        return InvariantCulture::ParseDouble(value.asStringView());
    default:
        return std::nullopt;
    }
}

std::optional<float> ValueConversion::ToFloat(const JsonValue& value) {
    // Parsed straight to float; going through double would round twice.
    if (value.isString()) return InvariantCulture::ParseFloat(value.asStringView());
    const auto number = ToDouble(value);
    if (!number) return std::nullopt;
    // A magnitude beyond float becomes infinity of the same sign, so 1e39 gives +infinity, not
    // none. The test also keeps such a value from the cast. NaN compares false and is cast as NaN.
    if (std::fabs(*number) > static_cast<double>(std::numeric_limits<float>::max())) {
        return std::copysign(std::numeric_limits<float>::infinity(),
                             static_cast<float>(std::signbit(*number) ? -1 : 1));
    }
    return static_cast<float>(*number);
}

std::optional<bool> ValueConversion::ToBool(const JsonValue& value) {
    switch (value.kind()) {
    case JsonKind::Bool:
        return value.asBool();
    case JsonKind::Int:
        return value.asInt() != 0;
    case JsonKind::Double:
        // NaN differs from 0.0, so it converts to true.
        return value.asDouble() != 0.0;
    case JsonKind::Text:
        return InvariantCulture::ParseBool(value.asStringView());
    default:
        return std::nullopt;
    }
}

std::optional<std::string> ValueConversion::ToString(const JsonValue& value) {
    // A map or a list has no standard conversion to a text.
    if (value.isMap() || value.isList()) return std::nullopt;
    return ToText(value);
}

}  // namespace NuvixGM
