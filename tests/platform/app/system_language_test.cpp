/*
 * Covers two steps of finding the user's language: choosing a locale string from the environment,
 * and turning a locale string into an English language name. The mapping is checked with a plain
 * table of inputs. The environment test changes variables shared by the whole process, so it saves
 * them first and puts them back at the end.
 */
#include "platform/app/system_language.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

using platform::languageNameFromLocale;

TEST(SystemLanguage, LocalesMapToEnglishLanguageNames) {
    // The rows fix several rules together. An encoding after a dot or a modifier after @ does not
    // change the language, letter case is ignored, and a hyphen separates as well as an
    // underscore. Chinese alone depends on the region or script: CN, SG and Hans give simplified,
    // TW, HK and Hant give traditional, and a bare "zh" stays "Chinese".
    const struct {
        const char* locale;
        const char* name;
    } cases[] = {
        {"en_US.UTF-8", "English"},
        {"en", "English"},
        {"tr_TR.UTF-8", "Turkish"},
        {"de_DE@euro", "German"},
        {"DE_de", "German"},
        {"pt_BR", "Portuguese"},
        {"nb_NO.UTF-8", "Norwegian"},
        {"nn_NO", "Norwegian"},
        {"sr_RS@latin", "SerboCroatian"},
        {"hr_HR", "SerboCroatian"},
        {"he_IL", "Hebrew"},
        {"iw_IL", "Hebrew"},
        {"id_ID", "Indonesian"},
        {"eu_ES", "Basque"},
        {"fo_FO", "Faroese"},
        {"zh_CN.UTF-8", "ChineseSimplified"},
        {"zh_SG", "ChineseSimplified"},
        {"zh_TW.Big5", "ChineseTraditional"},
        {"zh_HK", "ChineseTraditional"},
        {"zh-Hant", "ChineseTraditional"},
        {"zh-Hans-CN", "ChineseSimplified"},
        {"zh", "Chinese"},
        {"C", "Unknown"},
        {"C.UTF-8", "Unknown"},
        {"POSIX", "Unknown"},
        {"", "Unknown"},
        {"xx_YY", "Unknown"},
        {"tlh", "Unknown"},
    };
    for (const auto& c : cases) EXPECT_EQ(languageNameFromLocale(c.locale), c.name) << c.locale;
}

TEST(SystemLanguage, LcAllWinsOverLcMessagesOverLang) {
    const char* names[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
    // The values are copied into strings because a pointer from getenv may stop being valid once
    // setenv changes that variable.
    std::string saved[3];
    bool had[3];
    for (int i = 0; i < 3; ++i) {
        const char* v = std::getenv(names[i]);
        // Kept apart from the value, since an unset variable and one set to an empty string both
        // save as "".
        had[i] = v != nullptr;
        saved[i] = v ? v : "";
    }
    setenv("LANG", "de_DE.UTF-8", 1);
    setenv("LC_MESSAGES", "fr_FR.UTF-8", 1);
    setenv("LC_ALL", "", 1);  // set but empty: skipped
    EXPECT_EQ(platform::messagesLocaleFromEnvironment(), "fr_FR.UTF-8");
    setenv("LC_ALL", "ja_JP.UTF-8", 1);
    EXPECT_EQ(platform::messagesLocaleFromEnvironment(), "ja_JP.UTF-8");
    // Removing the two stronger variables leaves LANG to decide. With that gone too, the answer is
    // an empty string, which the table above maps to "Unknown".
    unsetenv("LC_ALL");
    unsetenv("LC_MESSAGES");
    EXPECT_EQ(platform::messagesLocaleFromEnvironment(), "de_DE.UTF-8");
    unsetenv("LANG");
    EXPECT_EQ(platform::messagesLocaleFromEnvironment(), "");
    for (int i = 0; i < 3; ++i) {
        if (had[i])
            setenv(names[i], saved[i].c_str(), 1);
        else
            unsetenv(names[i]);
    }
}
