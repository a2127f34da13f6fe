/*
 * Reads the size, user agent and language from the browser page through small JavaScript
 * functions, and writes preferences to IndexedDB. Both flush functions end in syncPreferences,
 * which runs asynchronously; its callback re-enters through skydiveFlushAgain when another flush
 * was asked for meanwhile.
 */
#include "platform/backend/web/page.hpp"

#include <emscripten.h>

#include <cstdlib>
#include <memory>

namespace platform::backend::web {
namespace {

// clang-format off
EM_JS(int, pageWidth, (), { return window.innerWidth | 0; });
EM_JS(int, pageHeight, (), { return window.innerHeight | 0; });
EM_JS(char*, userAgentText, (), { return allocateUTF8(navigator.userAgent || ""); });
EM_JS(char*, languageText, (), { return allocateUTF8(navigator.language || ""); });
// One flush at a time; one asked for meanwhile follows it.
EM_JS(void, syncPreferences, (), {
    if (!Module.skydivePrefsReady) return;
    if (Module.skydiveSyncing) { Module.skydiveSyncAgain = true; return; }
    Module.skydiveSyncing = true;
    FS.syncfs(false, function(error) {
        // Cleared before the repeat below, which would otherwise find a flush running and only set
        // the flag again.
        Module.skydiveSyncing = false;
        if (error) console.error("Preferences: cannot write to IndexedDB: " + error);
        if (Module.skydiveSyncAgain) { Module.skydiveSyncAgain = false; _skydiveFlushAgain(); }
    });
});
// clang-format on

std::string taken(char* text) {
    // allocateUTF8 allocates with malloc, so the text is released with free once copied; null
    // gives an empty string.
    const std::unique_ptr<char, void (*)(void*)> owned(text, std::free);
    return owned ? std::string(owned.get()) : std::string();
}

constexpr double kFlushEverySeconds = 1.0;
double nextFlushAt = 0.0;

}  // namespace

glm::ivec2 pageSize() { return {pageWidth(), pageHeight()}; }

std::string userAgent() { return taken(userAgentText()); }

std::string browserLocale() {
    std::string language = taken(languageText());
    if (language.empty()) return {};
    // Replaces every hyphen, so "zh-Hant-TW" becomes "zh_Hant_TW".
    for (char& c : language) {
        if (c == '-') c = '_';
    }
    return language + ".UTF-8";
}

void flushPreferencesWhenDue(double nowSeconds) {
    if (nowSeconds < nextFlushAt) return;
    // After a flush at 10.2 the next is due from 11.2. flushPreferences neither waits for this
    // time nor moves it.
    nextFlushAt = nowSeconds + kFlushEverySeconds;
    syncPreferences();
}

void flushPreferences() { syncPreferences(); }

}  // namespace platform::backend::web

// C linkage gives the plain name the script calls with a leading underscore, and KEEPALIVE stops
// the linker dropping a function that no C++ code calls.
extern "C" EMSCRIPTEN_KEEPALIVE void skydiveFlushAgain() { platform::backend::web::flushPreferences(); }
