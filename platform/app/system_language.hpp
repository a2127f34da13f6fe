#pragma once

#include <string>
#include <string_view>

namespace platform {

// English name of the language of a POSIX locale such as "tr_TR.UTF-8" or
// "zh_TW": one of Afrikaans ... Vietnamese, ChineseSimplified,
// ChineseTraditional, or "Unknown" (also for "C", "POSIX" and "").
std::string languageNameFromLocale(std::string_view locale);

// The locale that decides message language: LC_ALL, else LC_MESSAGES, else
// LANG (the first one set and non-empty); "" when none is.
std::string messagesLocaleFromEnvironment();

}  // namespace platform
