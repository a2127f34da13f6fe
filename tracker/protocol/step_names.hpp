#pragma once
// How many step names a game may have, and how many one page or export lists at a time:
// every page and export of the dashboard lists steps, and each stays a list a person can read.

#include "tracker/store/store.hpp"

#include <cstddef>

namespace tracker {

struct StepNames {
    // Counted by the store (its step_names table), so it holds across processes and restarts.
    static constexpr std::size_t kMaxPerGame = kMaxStepNamesPerGame;
};

}  // namespace tracker
