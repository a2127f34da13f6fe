/*
 * Builds the access page as one HTML string from the login guard's counters and recent failures
 * and from the refusal counts the caller passes in. It keeps nothing between calls.
 */
#include "tracker/dashboard/access_page.hpp"

#include "tracker/dashboard/html.hpp"

#include <ctime>

namespace tracker::dashboard {

namespace {

// Integer division drops the milliseconds, so 1999 gives 1970-01-01 00:00:01 UTC. gmtime_r fills
// the local tm, where gmtime would use a buffer shared between calls.
std::string utcTime(std::int64_t ms) {
    const std::time_t seconds = static_cast<std::time_t>(ms / 1000);
    std::tm tm{};
    gmtime_r(&seconds, &tm);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S UTC", &tm);
    return text;
}

}  // namespace

std::string accessPage(const LoginGuard& guard, std::span<const RateRefusals> refusals) {
    std::string body = "<h1>Access</h1><h2>Failed logins</h2><p>" + std::to_string(guard.failures()) +
                       " failed since the tracker started; " + std::to_string(guard.refusedWhileLocked()) +
                       " attempts refused during a lockout.</p>";
    const auto recent = guard.recent();
    if (recent.empty()) {
        body += "<p>None lately.</p>";
    } else {
        body += "<table><thead><tr><th>When</th><th>From</th></tr></thead><tbody>";
        for (const LoginGuard::Failure& failure : recent) {
            // The address is free text, so it is escaped before it joins the markup; the time is
            // built from digits and fixed characters.
            body += "<tr><td>" + utcTime(failure.at) + "</td><td>" + escape(failure.address) + "</td></tr>";
        }
        body += "</tbody></table>";
    }
    body +=
        "<h2>Reports refused over the rate</h2><table><thead><tr><th>Game</th><th>Refused</th></tr>"
        "</thead><tbody>";
    for (const RateRefusals& game : refusals) {
        body += "<tr><td>" + std::to_string(game.gameId) + "</td><td>" + std::to_string(game.refused) +
                "</td></tr>";
    }
    body += "</tbody></table>";
    return page("Access", body);
}

}  // namespace tracker::dashboard
