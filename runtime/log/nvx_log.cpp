/*
 * Filters messages by level and writes the ones that pass to the platform console. The four level
 * methods each compare the logger's threshold with their own level, then hand over to ShowLog,
 * which checks the process-wide switch, builds the line and picks the console channel.
 */
#include "runtime/log/nvx_log.hpp"

#include <utility>

#include "platform/core/console.hpp"

namespace NuvixLog {

NvxLog::NvxLog(std::string componentName, DebugLevels debugLevel)
    : DebugLevel(debugLevel), _componentName(std::move(componentName)) {}

std::string NvxLog::ComponentName() const {
    if (_componentName.empty()) return {};
    return "[" + _componentName + "] ";
}

void NvxLog::Debug(std::string_view log, std::string_view prefix) const {
    if (DebugLevel <= DebugLevels::Debug) ShowLog(log, DebugLevels::Debug, prefix);
}

void NvxLog::Info(std::string_view log, std::string_view prefix) const {
    if (DebugLevel <= DebugLevels::Info) ShowLog(log, DebugLevels::Info, prefix);
}

void NvxLog::Warning(std::string_view log, std::string_view prefix) const {
    if (DebugLevel <= DebugLevels::Warning) ShowLog(log, DebugLevels::Warning, prefix);
}

void NvxLog::Error(std::string_view log, std::string_view prefix) const {
    if (DebugLevel <= DebugLevels::Error) ShowLog(log, DebugLevels::Error, prefix);
}

void NvxLog::ShowLog(std::string_view log, DebugLevels debugLevel, std::string_view prefix) const {
    // The line is invisible with the switch off: do not even build it.
    if (!IsDebugModeOn) return;

    // Component "Net", prefix "Send" and text "ok" give "[Net] [Send]: ok". Without a prefix the
    // space from ComponentName stays, giving "[Net] : ok"; without either it is ": ok".
    std::string line = ComponentName();
    if (!prefix.empty()) {
        line += '[';
        line += prefix;
        line += ']';
    }
    line += ": ";
    line += log;

    switch (debugLevel) {
    case DebugLevels::Debug:
        // Debug shares the console's warning channel, so this tag is what tells the two apart.
        platform::Console::warning("[DEBUG] " + line);
        break;
    case DebugLevels::Info:
        platform::Console::info(line);
        break;
    case DebugLevels::Warning:
        platform::Console::warning(line);
        break;
    default:
        platform::Console::error(line);
        break;
    }
}

}  // namespace NuvixLog
