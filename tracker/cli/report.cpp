/*
 * Turns the contents of a Store into a plain text report. writeReport reads players, requests,
 * progress and sessions once each, then walks the game ids in ascending order and hands the same
 * full lists to writeSteps and writeSessions, which filter them. Progress and session rows are
 * tied to a game through their player id, by the gameOf lookup built from the player list. Request
 * rows are matched by the game id they carry.
 */
#include "tracker/cli/report.hpp"

#include <cstdio>
#include <iomanip>
#include <map>
#include <set>
#include <vector>

#include "tracker/store/utc_text.hpp"

namespace tracker {

// The remainder gives the three decimals: 1500 ms ends in `.500Z`. A time before the epoch can
// have a negative remainder in C++; it is shown as `.000Z`, since `%03d` would print a minus sign.
std::string formatUtc(std::int64_t ms) {
    char millis[8];
    std::snprintf(millis, sizeof millis, ".%03dZ", static_cast<int>(ms % 1000 < 0 ? 0 : ms % 1000));
    return utcText(ms, "%Y-%m-%d %H:%M:%S") + millis;
}

namespace {

// An empty string counts as absent, like nullopt.
std::string orDash(const std::optional<std::string>& text) { return text && !text->empty() ? *text : "-"; }

// For numbers only nullopt gives the dash; a stored 0 prints as `0`, so none and zero stay apart.
template <typename T>
std::string orDash(const std::optional<T>& number) {
    return number ? std::to_string(*number) : "-";
}

// Sums the steps of one game by name. The vector keeps the printing order, and the map finds a
// name's total without a search through the vector.
template <typename GameOf>
void writeSteps(const std::vector<ProgressRow>& progress, const GameOf& gameOf, std::int32_t game,
                std::ostream& out) {
    std::vector<StepTotal> steps;  // by first arrival of the step name
    std::map<std::string, std::size_t> index;
    for (const ProgressRow& row : progress) {
        if (gameOf(row.playerId) != game) continue;
        // steps.size() is the place the next element will take. For names a, b, a the map gets a=0
        // and b=1; the third row finds 0 with `added` false and adds to the first total. The
        // push_back must follow a new entry at once, or `steps[it->second]` would be out of range.
        const auto [it, added] = index.try_emplace(row.step.stepName, steps.size());
        if (added) steps.push_back({row.step.stepName, 0, 0, 0});
        StepTotal& total = steps[it->second];
        ++total.records;
        total.count += row.step.stepCount;
        total.totalDuration += row.step.stepDuration;
    }
    out << "\nprogress by step: " << steps.size() << " step names\n";
    if (!steps.empty()) {
        out << "  " << std::left << std::setw(16) << "step" << std::right << std::setw(9) << "records"
            << std::setw(9) << "count" << std::setw(14) << "duration (s)" << '\n';
    }
    for (const StepTotal& s : steps) {
        // setw holds for the next item only, while left and right stay set, hence the switch back
        // before the numbers.
        out << "  " << std::left << std::setw(16) << s.stepName << std::right << std::setw(9) << s.records
            << std::setw(9) << s.count << std::setw(14) << s.totalDuration << '\n';
    }
}

// Collects before printing because the heading gives the number of sessions and their total length
// ahead of the rows. The pointers refer into `all`, which must stay unchanged until the rows are
// out.
template <typename GameOf>
void writeSessions(const std::vector<SessionRow>& all, const GameOf& gameOf, std::int32_t game,
                   std::ostream& out) {
    std::vector<const SessionRow*> sessions;
    std::int64_t total = 0;
    for (const SessionRow& s : all) {
        if (gameOf(s.playerId) != game) continue;
        sessions.push_back(&s);
        total += s.session.duration;
    }
    out << "\nsessions: " << sessions.size() << ", " << total << " s in all\n";
    for (const SessionRow* s : sessions) {
        out << "  player " << s->playerId << "  " << s->session.duration << " s  at "
            << formatUtc(s->receivedAt);
        // A session with impressionData prints just that; otherwise the three separate counts
        // appear, with a dash for each one that is absent.
        if (s->session.impressionData) {
            out << "  impressions " << *s->session.impressionData;
        } else {
            out << "  rewarded " << orDash(s->session.rewardedWatched) << ", interstitial "
                << orDash(s->session.interstitialWatched) << ", banner " << orDash(s->session.bannerWatched);
        }
        out << '\n';
    }
}

}  // namespace

void writeReport(const Store& store, std::ostream& out) {
    const auto players = store.players();
    out << "players: " << players.size() << '\n';
    for (const PlayerRow& p : players) {
        // For the push token only its presence is printed, not its value.
        out << "  player " << p.id << "  game " << p.gameId << "  device " << p.fields.deviceId
            << "\n    first seen " << formatUtc(p.firstSeen) << ", last seen " << formatUtc(p.lastSeen)
            << ", initialized " << p.initializeCount << "x"
            << "\n    platform " << p.fields.platform << ", client " << p.fields.clientVersion << ", "
            << p.fields.lang << ", " << p.fields.deviceModel << " / " << p.fields.deviceOs
            << "\n    advertiser id " << orDash(p.fields.advertiserId) << ", push token "
            << (p.pushToken ? "set" : "-") << ", A/B " << orDash(p.abTestId) << "/" << orDash(p.abTestGroup)
            << '\n';
    }

    // Each game apart: two games' steps of the same name are different levels.
    std::map<std::int64_t, std::int32_t> gameOfPlayer;
    std::set<std::int32_t> games;
    for (const PlayerRow& p : players) {
        gameOfPlayer[p.id] = p.gameId;
        games.insert(p.gameId);
    }
    const auto requests = store.requests();
    // A game with requests but no player yet still gets its section.
    for (const RequestRow& r : requests) games.insert(r.gameId);
    const auto progress = store.progressSteps();
    const auto sessions = store.sessions();
    const auto gameOf = [&](std::int64_t playerId) {
        const auto it = gameOfPlayer.find(playerId);
        // 0 marks a player id that is not in the list; parseConfig and addNewGame refuse 0 as a
        // game id.
        return it == gameOfPlayer.end() ? std::int32_t{0} : it->second;
    };
    if (games.empty()) games.insert(0);  // still says what there is none of
    for (const std::int32_t game : games) {
        // The heading is left out only when 0 is the sole id: {0} prints none, while {7} and {0,
        // 7} name each game.
        if (game != 0 || games.size() > 1) out << "\ngame " << game << ":\n";
        writeSteps(progress, gameOf, game, out);
        writeSessions(sessions, gameOf, game, out);
        // Made anew for each game; the map puts the endpoints in name order.
        std::map<std::string, std::int64_t> counts;
        for (const RequestRow& r : requests) {
            if (r.gameId == game) ++counts[r.endpoint];
        }
        out << "\nrequests per endpoint:\n";
        if (counts.empty()) out << "  none\n";
        for (const auto& [endpoint, count] : counts) {
            out << "  " << std::left << std::setw(32) << endpoint << std::right << count << '\n';
        }
    }
}

}  // namespace tracker
