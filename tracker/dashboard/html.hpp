#pragma once
// Pages are built on the server as text; everything that came from a player or a form
// goes through escape() so that it shows as text and never runs.

#include <string>
#include <string_view>

namespace tracker::dashboard {

std::string escape(std::string_view text);

// No script at all; styles only from the dashboard's own stylesheet.
inline constexpr const char* kContentSecurityPolicy =
    "default-src 'none'; style-src 'self'; img-src 'self' data:; form-action 'self'; "
    "frame-ancestors 'none'; base-uri 'none'";

// A whole page: `title` is escaped, `body` is already HTML.
std::string page(std::string_view title, std::string_view body, bool withNavigation = true);

const std::string& stylesheet();

}  // namespace tracker::dashboard
