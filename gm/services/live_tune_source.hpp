#pragma once

#include <cstdint>

namespace NuvixGM {

// Where the applied quality setting came from.
enum class LiveTuneSource : std::int32_t {
    None = 0,
    Remote = 1,   // received from the server
    Runtime = 2,  // the final setting differs from the received one
};

}  // namespace NuvixGM
