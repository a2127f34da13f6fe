/*
 * Checks both directions of the British long date: the text written from a DateTime, and the
 * midnight read back from a text, with nullopt for anything that is not a real date in that form.
 * Writing has one fixed shape while reading is more lenient, and the last test joins the two.
 */
#include "gm/british_long_date.hpp"

#include <gtest/gtest.h>

#include <optional>

using NuvixGM::BritishLongDate;
using platform::DateTime;

namespace {

TEST(BritishLongDate, WritesDayMonthNameAndYearWithoutTheTime) {
    EXPECT_EQ(BritishLongDate::Format(DateTime::fromCivil(2026, 12, 23, 22, 59, 59)), "23 December 2026");
    EXPECT_EQ(BritishLongDate::Format(DateTime::fromCivil(2024, 2, 5)), "5 February 2024");
    // The year is padded to four digits, so 987 becomes 0987, while the day takes no leading zero.
    EXPECT_EQ(BritishLongDate::Format(DateTime::fromCivil(987, 7, 1)), "1 July 0987");
}

// Spacing, letter case and short month names may vary, but the day must exist in its month: 29
// February passes for 2024 and fails for 2023.
TEST(BritishLongDate, ReadsMidnightOfTheWrittenDate) {
    const struct {
        const char* text;
        std::optional<DateTime> date;
    } cases[] = {
        {"23 December 2026", DateTime::fromCivil(2026, 12, 23)},
        {"05 February 2024", DateTime::fromCivil(2024, 2, 5)},
        {"5 February 2024", DateTime::fromCivil(2024, 2, 5)},
        {"  5   february\t2024 ", DateTime::fromCivil(2024, 2, 5)},
        {"5 Feb 2024", DateTime::fromCivil(2024, 2, 5)},
        {"29 February 2024", DateTime::fromCivil(2024, 2, 29)},
        {"29 February 2023", std::nullopt},
        {"31 April 2024", std::nullopt},
        {"0 May 2024", std::nullopt},
        {"123 May 2024", std::nullopt},
        {"5 Mai 2024", std::nullopt},
        {"5 May 24", std::nullopt},
        {"5 May 2024 10:00", std::nullopt},
        {"2024-05-05", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(BritishLongDate::Parse(c.text), c.date) << '"' << c.text << '"';
}

TEST(BritishLongDate, RoundTripsEveryMonth) {
    for (int month = 1; month <= 12; ++month) {
        // The 17th exists in each month and no time of day is given, so the date read back can
        // equal the one written.
        const DateTime date = DateTime::fromCivil(2025, month, 17);
        EXPECT_EQ(BritishLongDate::Parse(BritishLongDate::Format(date)), date) << month;
    }
}

}  // namespace
