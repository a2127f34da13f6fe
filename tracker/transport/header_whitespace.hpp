#pragma once
// The optional whitespace around an HTTP header value or list element.

#include <string_view>

namespace tracker {

// `text` without its leading and trailing spaces and tabs.
std::string_view trimmed(std::string_view text);

}  // namespace tracker
