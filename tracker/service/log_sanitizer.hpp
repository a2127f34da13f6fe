#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tracker {

// Outside text (a request path) made safe for a log line: printable ASCII stays, a
// backslash becomes "\\", every other byte "\xNN", so no control byte or terminal escape
// reaches the log; longer than `maxBytes` of input, it is cut and says how long it was.
std::string escapeForLog(std::string_view text, std::size_t maxBytes = 160);

}  // namespace tracker
