/*
 * Formats times in UTC and puts them before log lines.
 */
#include "tracker/service/log_time.hpp"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <iostream>

namespace tracker {

std::string isoUtcTime(std::int64_t msSinceEpoch) {
    // Keeps the milliseconds within 0..999 for times before 1970 too: -1 gives 999, so the seconds
    // are (-1 - 999) / 1000 = -1 and the text ends in "59.999Z".
    const std::int64_t ms = ((msSinceEpoch % 1000) + 1000) % 1000;
    const auto seconds = static_cast<std::time_t>((msSinceEpoch - ms) / 1000);
    std::tm tm{};
    gmtime_r(&seconds, &tm);
    char text[80];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900, tm.tm_mon + 1,
                  tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(ms));
    return text;
}

std::string timedLine(std::string_view line) {
    using namespace std::chrono;
    const auto now = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
    std::string text = isoUtcTime(now);
    text += ' ';
    text += line;
    return text;
}

void logToStderr(std::string_view line) { std::cerr << timedLine(line) + '\n' << std::flush; }

}  // namespace tracker
