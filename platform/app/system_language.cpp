/*
 * Turns the locale string a system reports into the English name of its language. The environment
 * is searched for the deciding locale, and a second function cuts that text down to its language
 * part and looks it up in a fixed table. Chinese is handled apart from the table because its
 * result depends on what follows the language code. Nothing is cached, so a changed environment is
 * seen on the next call.
 */
#include "platform/app/system_language.hpp"

#include <cctype>
#include <cstdlib>
#include <utility>

namespace platform {
namespace {

struct LanguageCode {
    std::string_view code;  // ISO 639-1, plus the old codes some systems still use
    std::string_view name;
};

// Codes must be lower case, since the lookup compares them with already lowered text. Several
// codes may share one name, as "no", "nb" and "nn" do.
constexpr LanguageCode kLanguages[] = {
    {"af", "Afrikaans"},     {"ar", "Arabic"},        {"eu", "Basque"},        {"be", "Belarusian"},
    {"bg", "Bulgarian"},     {"ca", "Catalan"},       {"zh", "Chinese"},       {"cs", "Czech"},
    {"da", "Danish"},        {"nl", "Dutch"},         {"en", "English"},       {"et", "Estonian"},
    {"fo", "Faroese"},       {"fi", "Finnish"},       {"fr", "French"},        {"de", "German"},
    {"el", "Greek"},         {"he", "Hebrew"},        {"iw", "Hebrew"},        {"hu", "Hungarian"},
    {"is", "Icelandic"},     {"id", "Indonesian"},    {"in", "Indonesian"},    {"it", "Italian"},
    {"ja", "Japanese"},      {"ko", "Korean"},        {"lv", "Latvian"},       {"lt", "Lithuanian"},
    {"no", "Norwegian"},     {"nb", "Norwegian"},     {"nn", "Norwegian"},     {"pl", "Polish"},
    {"pt", "Portuguese"},    {"ro", "Romanian"},      {"ru", "Russian"},       {"sr", "SerboCroatian"},
    {"hr", "SerboCroatian"}, {"bs", "SerboCroatian"}, {"sh", "SerboCroatian"}, {"sk", "Slovak"},
    {"sl", "Slovenian"},     {"es", "Spanish"},       {"sv", "Swedish"},       {"th", "Thai"},
    {"tr", "Turkish"},       {"uk", "Ukrainian"},     {"vi", "Vietnamese"},
};

std::string lower(std::string_view text) {
    std::string out(text);
    // std::tolower is undefined for negative values other than EOF, so a byte above 127 has to
    // pass through unsigned char first.
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Chinese names its script by region or by an explicit script tag.
std::string_view chineseVariant(std::string_view rest) {
    const std::string tail = lower(rest);
    // A script tag is tested before the region and so wins over it: "Hans_HK" gives
    // ChineseSimplified although "hk" alone would give ChineseTraditional.
    if (tail.find("hant") != std::string::npos) return "ChineseTraditional";
    if (tail.find("hans") != std::string::npos) return "ChineseSimplified";
    const std::string_view region = std::string_view(tail).substr(0, 2);
    if (region == "tw" || region == "hk" || region == "mo") return "ChineseTraditional";
    if (region == "cn" || region == "sg") return "ChineseSimplified";
    return "Chinese";
}

}  // namespace

std::string languageNameFromLocale(std::string_view locale) {
    // language[_territory][.codeset][@modifier]; some systems write "-" for "_".
    const auto end = locale.find_first_of("_-.@");
    // Without a separator, end is npos and substr takes the whole text. "tr_TR.UTF-8" yields "tr",
    // and "C.UTF-8" yields "c", which the next line maps to "Unknown".
    const std::string language = lower(locale.substr(0, end));
    if (language.empty() || language == "c" || language == "posix") return "Unknown";
    if (language == "zh") {
        std::string_view rest = end == std::string_view::npos ? std::string_view{} : locale.substr(end);
        // Only a territory or script part counts. "zh_TW.UTF-8" passes on "TW.UTF-8", while
        // "zh.UTF-8" passes on nothing and ends up as plain "Chinese".
        if (!rest.empty() && (rest.front() == '_' || rest.front() == '-'))
            rest.remove_prefix(1);
        else
            rest = {};
        return std::string(chineseVariant(rest));
    }
    for (const auto& entry : kLanguages) {
        if (entry.code == language) return std::string(entry.name);
    }
    return "Unknown";
}

std::string messagesLocaleFromEnvironment() {
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        // A variable set to an empty string counts as unset, so the search goes on to the next
        // name.
        if (value && *value) return value;
    }
    return {};
}

}  // namespace platform
