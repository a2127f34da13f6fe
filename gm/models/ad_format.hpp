#pragma once

#include <cstdint>

namespace NuvixGM::Models {

// The kind of ad a watched impression belongs to.
enum class AdFormat : std::int32_t {
    None = 0,
    Banner = 1,
    Interstitial = 2,
    RewardedVideo = 3,
    Native = 4,
};

}  // namespace NuvixGM::Models
