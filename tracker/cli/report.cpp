#include "tracker/cli/report.hpp"

#include <cstdio>
#include <iomanip>

#include "tracker/store/utc_text.hpp"

namespace tracker {

std::string formatUtc(std::int64_t ms) {
    char millis[8];
    std::snprintf(millis, sizeof millis, ".%03dZ", static_cast<int>(ms % 1000 < 0 ? 0 : ms % 1000));
    return utcText(ms, "%Y-%m-%d %H:%M:%S") + millis;
}

namespace {

std::string orDash(const std::optional<std::string>& text) { return text && !text->empty() ? *text : "-"; }

template <typename T>
std::string orDash(const std::optional<T>& number) {
    return number ? std::to_string(*number) : "-";
}

}  // namespace

void writeReport(const Store& store, std::ostream& out) {
    const auto players = store.players();
    out << "players: " << players.size() << '\n';
    for (const PlayerRow& p : players) {
        out << "  player " << p.id << "  game " << p.gameId << "  device " << p.fields.deviceId
            << "\n    first seen " << formatUtc(p.firstSeen) << ", last seen " << formatUtc(p.lastSeen)
            << ", initialized " << p.initializeCount << "x"
            << "\n    platform " << p.fields.platform << ", client " << p.fields.clientVersion << ", "
            << p.fields.lang << ", " << p.fields.deviceModel << " / " << p.fields.deviceOs
            << "\n    advertiser id " << orDash(p.fields.advertiserId) << ", push token "
            << (p.pushToken ? "set" : "-") << ", A/B " << orDash(p.abTestId) << "/" << orDash(p.abTestGroup)
            << '\n';
    }

    const auto steps = store.progressByStep();
    out << "\nprogress by step: " << steps.size() << " step names\n";
    if (!steps.empty()) {
        out << "  " << std::left << std::setw(16) << "step" << std::right << std::setw(9) << "records"
            << std::setw(9) << "count" << std::setw(14) << "duration (s)" << '\n';
    }
    for (const StepTotal& s : steps) {
        out << "  " << std::left << std::setw(16) << s.stepName << std::right << std::setw(9) << s.records
            << std::setw(9) << s.count << std::setw(14) << s.totalDuration << '\n';
    }

    const auto sessions = store.sessions();
    std::int64_t total = 0;
    for (const SessionRow& s : sessions) {
        total += s.session.duration;
    }
    out << "\nsessions: " << sessions.size() << ", " << total << " s in all\n";
    for (const SessionRow& s : sessions) {
        out << "  player " << s.playerId << "  " << s.session.duration << " s  at "
            << formatUtc(s.receivedAt);
        if (s.session.impressionData) {
            out << "  impressions " << *s.session.impressionData;
        } else {
            out << "  rewarded " << orDash(s.session.rewardedWatched) << ", interstitial "
                << orDash(s.session.interstitialWatched) << ", banner " << orDash(s.session.bannerWatched);
        }
        out << '\n';
    }

    const auto counts = store.requestCounts();
    out << "\nrequests per endpoint:\n";
    if (counts.empty()) {
        out << "  none\n";
    }
    for (const EndpointCount& c : counts) {
        out << "  " << std::left << std::setw(32) << c.endpoint << std::right << c.count << '\n';
    }
}

}  // namespace tracker
