#pragma once
// A text as one quoted CSV cell that a spreadsheet shows as text and never runs.

#include <string>
#include <string_view>

namespace tracker::dashboard {

// Quotes doubled inside the quotes; a control byte (tab, CR, LF, ESC, ...) becomes U+FFFD;
// a text whose first visible character could start a formula (= + - @, after any spaces
// or control bytes) gets a leading apostrophe.
std::string csvCell(std::string_view text);

}  // namespace tracker::dashboard
