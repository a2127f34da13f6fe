#pragma once
// The distinct step names each game has been sent, up to a bound: every page and export of
// the dashboard lists steps, so a game's steps must stay a list a person can read.

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <span>
#include <string>
#include <unordered_map>
#include <unordered_set>

namespace tracker {

class StepNames {
public:
    // A game of 1,000 levels with a few extra steps fits with room to spare; 100,000 names
    // made a 120 MB overview page.
    static constexpr std::size_t kMaxPerGame = 2000;

    explicit StepNames(std::size_t maxPerGame = kMaxPerGame) : _max(maxPerGame) {}

    // True, and the names are the game's from now on, when the names new to the game still
    // fit under the bound; false (nothing added) when they do not.
    template <typename Names>
    bool admit(std::int32_t gameId, const Names& names) {
        std::lock_guard lock(_mutex);
        std::unordered_set<std::string>& known = _byGame[gameId];
        std::size_t fresh = 0;
        for (const auto& name : names) {
            fresh += known.count(nameOf(name)) == 0 ? 1 : 0;
        }
        if (known.size() + fresh > _max) {
            return false;
        }
        for (const auto& name : names) {
            known.insert(nameOf(name));
        }
        return true;
    }

private:
    template <typename Record>
    static const std::string& nameOf(const Record& record) {
        return record.stepName;
    }

    std::size_t _max;
    std::mutex _mutex;
    std::unordered_map<std::int32_t, std::unordered_set<std::string>> _byGame;
};

}  // namespace tracker
