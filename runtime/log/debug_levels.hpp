#pragma once

#include <cstdint>

namespace NuvixLog {

// Message levels and logger thresholds. The gaps belong to the scale: None,
// Exception and Special are thresholds only (let everything, only errors, or
// nothing through).
enum class DebugLevels : std::int32_t {
    None = 0,
    Debug = 5,
    Info = 10,
    Warning = 20,
    Exception = 30,
    Error = 40,
    Special = 50,
};

}  // namespace NuvixLog
