#pragma once
// What the web back end asks of the page it runs in.
#include <string>

#include <glm/glm.hpp>

namespace platform::backend::web {

// The page's size in CSS pixels; the canvas is drawn at the device pixel ratio.
glm::ivec2 pageSize();
std::string userAgent();
// The browser's language as a locale name ("de-DE" -> "de_DE.UTF-8"); empty when unknown.
std::string browserLocale();

// The preference file lives in memory and on IndexedDB (/prefs): a flush copies the
// memory's changes there. Written files reach IndexedDB at the latest a second later,
// when the tab is hidden, and when the loop ends.
void flushPreferencesWhenDue(double nowSeconds);
void flushPreferences();

}  // namespace platform::backend::web
