#pragma once
// /dashboard/access: who failed to log in lately, and the reports each game's rate refused.

#include "tracker/dashboard/login_guard.hpp"

#include <cstdint>
#include <span>
#include <string>

namespace tracker::dashboard {

struct RateRefusals {
    std::int32_t gameId = 0;
    std::int64_t refused = 0;  // since the tracker started
};

std::string accessPage(const LoginGuard& guard, std::span<const RateRefusals> refusals);

}  // namespace tracker::dashboard
