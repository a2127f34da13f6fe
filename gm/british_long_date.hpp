#pragma once
// The British English long date, the form the client stores its dates in
// ("gmInitialLaunchTime", "gmLastActiveAt"): day of the month, the full
// English month name and the four-digit year, "5 December 2026". The time of
// day is not part of it.

#include <optional>
#include <string>
#include <string_view>

#include "platform/time/date_time.hpp"

namespace NuvixGM {

class BritishLongDate {
public:
    // The date of the value as it stands (no time-zone conversion).
    static std::string Format(platform::DateTime value);

    // Midnight (UTC) of the written date. Accepts the day with or without a
    // leading zero, month names in any letter case (full or their first three
    // letters) and any run of white space between the parts; nothing for
    // anything else, including a day that the month does not have.
    static std::optional<platform::DateTime> Parse(std::string_view text);
};

}  // namespace NuvixGM
