#pragma once
// Number, boolean and date-time texts in the invariant culture, the forms the
// tracker protocol and the client's logs use whatever the device's own culture
// is. This desktop build treats the device's current culture as the invariant
// one too ("." as the decimal point).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/time/date_time.hpp"

namespace NuvixGM {

class InvariantCulture {
public:
    // The general format of a float or a double: the shortest text that reads
    // back to the same value, fixed-point unless the decimal exponent is below
    // -4 or at least 7 (float) / 15 (double): 1.12, 0.0001, 1E-05, 1E+07.
    static std::string FormatGeneral(float value);
    static std::string FormatGeneral(double value);

    // True or False.
    static const char* FormatBool(bool value) { return value ? "True" : "False"; }

    // The general date-time form: 12/23/2026 08:05:09 (24-hour clock).
    static std::string FormatGeneral(platform::DateTime value);

    // An optional sign and decimal digits, white space around them allowed;
    // nothing when the text is not such an integer or does not fit.
    static std::optional<std::int32_t> ParseInt32(std::string_view text);
    static std::optional<std::int64_t> ParseInt64(std::string_view text);

    // A decimal number: optional sign, digits with an optional "." and
    // fraction, an optional exponent, white space around it; also NaN and
    // Infinity (any case). Beyond the range of the type: +/-Infinity.
    static std::optional<float> ParseFloat(std::string_view text);
    static std::optional<double> ParseDouble(std::string_view text);

    // True or False in any letter case, white space around it allowed.
    static std::optional<bool> ParseBool(std::string_view text);

    // White space as the number and boolean parsers skip it.
    static std::string_view Trim(std::string_view text);
};

}  // namespace NuvixGM
