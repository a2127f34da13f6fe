/*
 * Converts dates to text and back, with one month table for both directions: Format indexes it and
 * Parse searches it. Parse checks the shape of the three parts first, then finds the month, and
 * tests the day last because its limit depends on both month and year.
 */
#include "gm/british_long_date.hpp"

#include <array>
#include <charconv>
#include <cstdio>

#include "platform/core/ascii.hpp"

namespace NuvixGM {
namespace {

constexpr std::array<std::string_view, 12> kMonths = {
    "January", "February", "March",     "April",   "May",      "June",
    "July",    "August",   "September", "October", "November", "December",
};

// Century years count only when divisible by 400: 2000 is a leap year, 1900 is not.
bool isLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// The month must be 1 to 12, as it indexes the table directly.
int daysInMonth(int year, int month) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && isLeapYear(year) ? 29 : kDays[month - 1];
}

// Splits on runs of white space; false when there are not exactly three parts.
bool splitThree(std::string_view text, std::array<std::string_view, 3>& parts) {
    std::size_t count = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && platform::isAsciiWhiteSpace(text[i])) ++i;
        // Trailing white space ends here without counting as a part.
        if (i == text.size()) break;
        const std::size_t start = i;
        while (i < text.size() && !platform::isAsciiWhiteSpace(text[i])) ++i;
        // A fourth part is refused before it could be written past the array.
        if (count == parts.size()) return false;
        parts[count++] = text.substr(start, i - start);
    }
    return count == parts.size();
}

bool allDigits(std::string_view text) {
    if (text.empty()) return false;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

}  // namespace

std::string BritishLongDate::Format(platform::DateTime value) {
    char year[8];
    // Padding keeps early years at the four digits Parse demands: 33 becomes "0033".
    std::snprintf(year, sizeof year, "%04d", value.year());
    return std::to_string(value.day()) + " " +
           std::string(kMonths[static_cast<std::size_t>(value.month() - 1)]) + " " + year;
}

std::optional<platform::DateTime> BritishLongDate::Parse(std::string_view text) {
    std::array<std::string_view, 3> parts;
    if (!splitThree(text, parts)) return std::nullopt;
    const auto [dayText, monthText, yearText] = parts;
    if (!allDigits(dayText) || dayText.size() > 2 || !allDigits(yearText) || yearText.size() != 4) {
        return std::nullopt;
    }
    int month = 0;
    for (std::size_t i = 0; i < kMonths.size(); ++i) {
        // "Sep" and "September" match, "Sept" does not.
        if (platform::equalsIgnoringAsciiCase(monthText, kMonths[i]) ||
            platform::equalsIgnoringAsciiCase(monthText, kMonths[i].substr(0, 3))) {
            month = static_cast<int>(i) + 1;
            break;
        }
    }
    if (month == 0) return std::nullopt;
    int day = 0;
    int year = 0;
    // The results need no check: at most two and exactly four digits, all verified above, cannot
    // overflow an int.
    std::from_chars(dayText.data(), dayText.data() + dayText.size(), day);
    std::from_chars(yearText.data(), yearText.data() + yearText.size(), year);
    // "0000" passes the digit check and is stopped here, as is 29 February 2023, since that month
    // has 28 days.
    if (year < 1 || day < 1 || day > daysInMonth(year, month)) return std::nullopt;
    return platform::DateTime::fromCivil(year, month, day);
}

}  // namespace NuvixGM
