#pragma once
// The leveled logger every service owns. A message is written when its level
// is at least the logger's threshold and the process-wide IsDebugModeOn switch
// is on; lines look like "[Component] [Prefix]: text".

#include <string>
#include <string_view>

#include "runtime/log/debug_levels.hpp"

namespace NuvixLog {

class NvxLog {
public:
    // Master switch for every logger of the process; off unless the host turns it on.
    static inline bool IsDebugModeOn = false;

    DebugLevels DebugLevel;

    explicit NvxLog(std::string componentName = {}, DebugLevels debugLevel = DebugLevels::None);

    // "[name] ", or "" for an empty name.
    std::string ComponentName() const;
    void SetComponentName(std::string componentName) { _componentName = std::move(componentName); }

    void Debug(std::string_view log, std::string_view prefix = {}) const;
    void Info(std::string_view log, std::string_view prefix = {}) const;
    void Warning(std::string_view log, std::string_view prefix = {}) const;
    void Error(std::string_view log, std::string_view prefix = {}) const;

    // Whether a message of this level would be written now; lets hot callers
    // skip building a message nobody will see.
    bool Shows(DebugLevels level) const { return IsDebugModeOn && level >= DebugLevel; }

private:
    void ShowLog(std::string_view log, DebugLevels debugLevel, std::string_view prefix) const;

    std::string _componentName;
};

}  // namespace NuvixLog
