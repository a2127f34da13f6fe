#pragma once
// A base-10 number that keeps its own digits and scale, as money amounts are
// written and reported: "4.990" holds the digits 4990 at scale 3 and formats
// back as "4.990", never as 4.99 or 4.98999... No binary floating point is
// involved anywhere.
//
//     std::optional<Decimal> price = Decimal::Parse("4.990");
//     price->ToString();  // "4.990"
//     Decimal::FromUnscaled(99, 2)->ToString();  // "0.99"
//
// The range is that of a 96-bit decimal: at most 29 significant digits,
// a scale of 0 to 28, a magnitude up to 79228162514264337593543950335.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace NuvixUtils {

class Decimal {
public:
    static constexpr int MaxScale = 28;
    static constexpr int MaxDigits = 29;

    // Zero at scale 0.
    Decimal() = default;

    // Invariant-culture text: an optional sign, digits with an optional "."
    // and fraction digits (".5" and "5." are allowed, "." alone is not).
    // Nothing, with the reason in `error`, for white space, exponents, group
    // separators, or a value beyond the range (which is refused, never rounded).
    static std::optional<Decimal> Parse(std::string_view text, std::string* error = nullptr);
    // unscaled / 10^scale; nothing for a scale outside 0..28.
    static std::optional<Decimal> FromUnscaled(std::int64_t unscaled, int scale);

    // The invariant form: "." as the separator, exactly Scale() fraction
    // digits, a leading "0" before the separator, "-" only for a value below 0.
    std::string ToString() const;

    int Scale() const { return _scale; }
    bool IsNegative() const { return _negative; }
    bool IsZero() const { return _digits == "0"; }

    // By value: 4.99 equals 4.990.
    friend bool operator==(const Decimal& a, const Decimal& b);

private:
    std::string _digits = "0";  // the unscaled magnitude, no leading zeros
    std::uint8_t _scale = 0;
    bool _negative = false;  // never set for zero
};

}  // namespace NuvixUtils
