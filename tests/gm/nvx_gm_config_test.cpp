/*
 * Checks the client configuration against the stored preferences, the device and the application
 * it draws on. The fixture puts an engine on a fixed date, then each test stores what an earlier
 * run might have left, constructs a configuration and compares its getters with the stored keys.
 * Construction itself writes first-run values, so keys meant to look old must be set before it.
 * The advertising id is the exception to immediate values: it arrives in a later frame.
 */
#include "gm/nvx_gm_config.hpp"

#include <gtest/gtest.h>

#include <string>

#include "gm/nvx_gm.hpp"
#include "platform/app/application.hpp"
#include "platform/app/device.hpp"
#include "platform/core/console.hpp"
#include "platform/engine/engine.hpp"
#include "platform/prefs/prefs.hpp"
#include "platform/time/time.hpp"
#include "runtime/log/nvx_log.hpp"

using NuvixGM::NvxGmConfig;
using platform::Application;
using platform::DateTime;
using platform::Prefs;

namespace {

// 23 December 2026, 15:30 UTC.
platform::EngineConfig atNoonishOfADay() {
    platform::EngineConfig config;
    // The afternoon hour matters: it leaves 15.5 hours over midnight, which shows whether ages are
    // cut to whole days.
    config.startUtc = DateTime::fromCivil(2026, 12, 23, 15, 30);
    config.frameDelta = 0.25f;
    return config;
}

class ConfigTest : public ::testing::Test {
protected:
    // The engine exists before the body runs, and the device values are in place before a test
    // constructs its configuration.
    ConfigTest() : engine(atNoonishOfADay()) {
        NuvixLog::NvxLog::IsDebugModeOn = true;
        platform::Device::setUniqueId("platform-device-id");
        platform::Device::setModel("Test Model");
        platform::Device::setOperatingSystem("Test OS 1");
        Application::setSystemLanguage("Turkish");
    }
    ~ConfigTest() override { NuvixLog::NvxLog::IsDebugModeOn = false; }

    // Declared before the engine, so it is already capturing when the engine is made and is
    // destroyed after it.
    platform::ConsoleCapture console;
    platform::Engine engine;
};

TEST_F(ConfigTest, FirstRunNotesTheFirstSessionAndTheLaunchDate) {
    const NvxGmConfig config(7, "secret");
    EXPECT_EQ(config.GameId(), 7);
    EXPECT_EQ(config.SecretKey(), "secret");
    EXPECT_TRUE(config.IsFirstSession());
    EXPECT_TRUE(Prefs::hasKey("gmIsFirstTime"));
    // The default of -1 tells a stored 0 from an absent key; the 0 is what makes the next run no
    // longer the first.
    EXPECT_EQ(Prefs::getInt("gmIsFirstTime", -1), 0);
    EXPECT_EQ(Prefs::getString("gmInitialLaunchTime"), "23 December 2026");
    EXPECT_EQ(config.InitialLaunchTime(), DateTime::fromCivil(2026, 12, 23));
    // 15.5 hours have passed since midnight of the launch date, which is less than one whole day.
    EXPECT_EQ(config.UserAge(), 0);
    EXPECT_EQ(config.DeviceId(), "platform-device-id");
    // The id is saved at once, so a later run takes it from the preferences and not from the
    // device.
    EXPECT_EQ(Prefs::getString("gmDeviceId"), "platform-device-id");
    EXPECT_EQ(config.DeviceModel(), "Test Model");
    EXPECT_EQ(config.DeviceOs(), "Test OS 1");
    EXPECT_EQ(config.Language(), "Turkish");
    EXPECT_EQ(config.AdvertisingId, std::nullopt);
    EXPECT_EQ(config.AbTestId(), 0);
    EXPECT_EQ(config.AbTestGroup(), 0);
    EXPECT_EQ(config.Environment(), 3);
    EXPECT_EQ(config.GetNonEmptyRefSource(), "NotIntegrated");
}

TEST_F(ConfigTest, SecondRunKeepsTheFirstLaunchAndTheStoredDeviceId) {
    // These keys are set before construction because the constructor decides on them whether this
    // is a first session.
    Prefs::setInt("gmIsFirstTime", 0);
    Prefs::setString("gmInitialLaunchTime", "01 December 2026");
    Prefs::setString("gmDeviceId", "stored-id");
    const NvxGmConfig config(7, "secret");
    EXPECT_FALSE(config.IsFirstSession());
    EXPECT_EQ(Prefs::getString("gmInitialLaunchTime"), "01 December 2026");
    // From midnight of 1 December to 23 December, 15:30, are 22 days and 15.5 hours, cut to 22.
    EXPECT_EQ(config.UserAge(), 22);
    EXPECT_EQ(config.DeviceId(), "stored-id");
}

// An empty stored id counts as none: the device's id takes its place both in the getter and in the
// preferences.
TEST_F(ConfigTest, EmptyStoredDeviceIdIsReplacedAndStored) {
    Prefs::setString("gmDeviceId", "");
    const NvxGmConfig config(7, "secret");
    EXPECT_EQ(config.DeviceId(), "platform-device-id");
    EXPECT_EQ(config.SavedDeviceId(), "platform-device-id");
}

TEST_F(ConfigTest, UserAgeCountsWholeDaysFromMidnightOfTheStoredDate) {
    // Marks a run that is not the first, so the launch date is left to the loop below.
    Prefs::setInt("gmIsFirstTime", 0);
    const NvxGmConfig config(7, "secret");
    const struct {
        const char* stored;
        int age;
    } cases[] = {
        // Now is 23 December 2026, 15:30.
        {"20 December 2026", 3},  // 3 days 15.5 hours
        {"23 December 2026", 0},  {"22 December 2026", 1},
        {"24 December 2026", 0},                   // a date in the future: -0.35 days truncates to 0
        {"26 December 2026", -2}, {"garbage", 0},  // unreadable: the current time
    };
    // One configuration serves each row, which works because UserAge reads the stored text at the
    // call. The fraction is cut towards zero, not down: 26 December lies 2.35 days ahead and gives
    // -2, not -3.
    for (const auto& c : cases) {
        Prefs::setString("gmInitialLaunchTime", c.stored);
        EXPECT_EQ(config.UserAge(), c.age) << c.stored;
    }
    // An absent date behaves like an unreadable one: the current time stands in and the age is 0.
    Prefs::deleteKey("gmInitialLaunchTime");
    EXPECT_EQ(config.UserAge(), 0);
}

TEST_F(ConfigTest, StoredDatesWriteTheirDateOnly) {
    NvxGmConfig config(7, "secret");
    // Equality with the current time is possible because no frame is stepped between the two
    // reads.
    EXPECT_EQ(config.LastActiveAt(), platform::Time::utcNow());  // nothing stored yet
    // The time of day does not survive storing: 23:59 goes in and midnight of the same day comes
    // back.
    config.SetLastActiveAt(DateTime::fromCivil(2027, 3, 4, 23, 59));
    EXPECT_EQ(Prefs::getString("gmLastActiveAt"), "4 March 2027");
    EXPECT_EQ(config.LastActiveAt(), DateTime::fromCivil(2027, 3, 4));
    Prefs::setString("gmLastActiveAt", "04 March 2027");
    EXPECT_EQ(config.LastActiveAt(), DateTime::fromCivil(2027, 3, 4));
    Prefs::setString("gmLastActiveAt", "the fourth of March");
    EXPECT_EQ(config.LastActiveAt(), platform::Time::utcNow());
    config.SetInitialLaunchTime(DateTime::fromCivil(2025, 1, 9, 8, 0));
    EXPECT_EQ(Prefs::getString("gmInitialLaunchTime"), "9 January 2025");
}

TEST_F(ConfigTest, FlagsAreTrueOnlyForAStoredOne) {
    NvxGmConfig config(7, "secret");
    const struct {
        const char* key;
        // Pointers to members let one loop drive three flags of the same shape.
        bool (NvxGmConfig::*read)() const;
        void (NvxGmConfig::*write)(bool);
    } flags[] = {
        {"gmIsAttributionUpdated", &NvxGmConfig::IsAttributionUpdated, &NvxGmConfig::SetIsAttributionUpdated},
        {"gmIsPushTokenSent", &NvxGmConfig::IsPushTokenSent, &NvxGmConfig::SetIsPushTokenSent},
        {"gmAdvertisingIdUpdated", &NvxGmConfig::IsAdvertisingIdUpdated,
         &NvxGmConfig::SetIsAdvertisingIdUpdated},
    };
    for (const auto& f : flags) {
        EXPECT_FALSE((config.*f.read)()) << f.key << " absent";
        (config.*f.write)(true);
        EXPECT_EQ(Prefs::getInt(f.key, -1), 1) << f.key;
        EXPECT_TRUE((config.*f.read)()) << f.key;
        (config.*f.write)(false);
        EXPECT_EQ(Prefs::getInt(f.key, -1), 0) << f.key;
        // Any number but 1 must read as false, so a 2 is not taken for a set flag.
        Prefs::setInt(f.key, 2);
        EXPECT_FALSE((config.*f.read)()) << f.key << " = 2";
    }
    EXPECT_EQ(config.PushToken(), std::nullopt);
    config.SetPushToken("token");
    EXPECT_EQ(config.PushToken(), "token");
}

// Parsing needs only the text, so this runs without the fixture. The number must begin with a
// digit, apart from white space, and ends after one fraction: 1.2.3 gives 1.2, while v1.2, .5 and
// -1.2 give 0.
TEST(ClientVersion, ReadsTheLeadingMajorMinorDecimal) {
    const struct {
        const char* version;
        float value;
    } cases[] = {
        {"1.12", 1.12f},      {"1.10", 1.1f}, {"1.0", 1.0f}, {"2", 2.0f},     {"1.2.3", 1.2f},
        {"10.4-beta", 10.4f}, {"7b", 7.0f},   {"1.", 1.0f},  {" 1.5 ", 1.5f}, {"", 0.0f},
        {"abc", 0.0f},        {"v1.2", 0.0f}, {".5", 0.0f},  {"-1.2", 0.0f},
    };
    for (const auto& c : cases) EXPECT_EQ(NvxGmConfig::ParseClientVersion(c.version), c.value) << c.version;
    // The version is a decimal, not a list of parts: 1.10 becomes 1.1 and so ranks below 1.9.
    EXPECT_LT(NvxGmConfig::ParseClientVersion("1.10"), NvxGmConfig::ParseClientVersion("1.9"));
}

TEST_F(ConfigTest, ClientVersionAndPlatformComeFromTheApplication) {
    const NvxGmConfig config(7, "secret");
    // Set after construction, so the version must be read at the call and not kept from the start.
    Application::setVersion("1.12");
    EXPECT_EQ(config.ClientVersion(), 1.12f);
    const struct {
        platform::RuntimePlatform platform;
        int simulated;
        int id;
    } cases[] = {
        {platform::RuntimePlatform::IPhonePlayer, 9, 1}, {platform::RuntimePlatform::Android, 9, 2},
        {platform::RuntimePlatform::LinuxPlayer, 0, 0},  {platform::RuntimePlatform::WindowsEditor, 0, 0},
        {platform::RuntimePlatform::LinuxPlayer, 9, 9},
    };
    // The simulated id counts only off the phones: with 9 set, iOS still gives 1 and Android 2,
    // while the Linux player gives 9.
    for (const auto& c : cases) {
        Application::setPlatform(c.platform);
        NuvixGM::NvxGm::SetSimulatePlatform(c.simulated);
        EXPECT_EQ(config.PlatformId(), c.id) << platform::toString(c.platform);
    }
}

TEST_F(ConfigTest, LanguageComesFromTheFixedList) {
    const struct {
        const char* system;
        const char* language;
    } cases[] = {{"English", "English"},
                 {"ChineseTraditional", "ChineseTraditional"},
                 {"Klingon", "Unknown"},
                 {"", "Unknown"}};
    for (const auto& c : cases) {
        Application::setSystemLanguage(c.system);
        // A new configuration for each row, so the result holds whether the language is read at
        // construction or at the call. Names outside the list become Unknown.
        EXPECT_EQ(NvxGmConfig(7, "secret").Language(), c.language) << c.system;
    }
}

// Each configuration gets the answer that was set when it was constructed, although both arrive in
// the same later frame. The all-zeros id is logged but neither stored nor announced, hence one
// event for two answers.
TEST_F(ConfigTest, AdvertisingIdArrivesLaterAndAllZerosIsIgnored) {
    int received = 0;
    NvxGmConfig::AdvertisingIdReceived().add([&] { ++received; });
    Application::setAdvertisingIdAnswer({"00000000-0000-0000-0000-000000000000", false, ""});
    NvxGmConfig limited(7, "secret");
    Application::setAdvertisingIdAnswer({"ad-id-1", true, ""});
    NvxGmConfig tracked(7, "secret");
    EXPECT_EQ(tracked.AdvertisingId, std::nullopt);  // never inside the constructor
    engine.step();
    EXPECT_EQ(limited.AdvertisingId, std::nullopt);
    EXPECT_EQ(tracked.AdvertisingId, "ad-id-1");
    EXPECT_EQ(received, 1);
    EXPECT_TRUE(
        console.contains("[DEBUG] [NvxGmConfig] : Advertising Id Received. Id: "
                         "00000000-0000-0000-0000-000000000000, "
                         "TrackingEnabled: False"));
    EXPECT_TRUE(console.contains(
        "[DEBUG] [NvxGmConfig] : Advertising Id Received. Id: ad-id-1, TrackingEnabled: True"));
}

TEST_F(ConfigTest, AnswerAfterTheConfigurationIsGoneIsDropped) {
    // The inner scope destroys the configuration while its answer is still pending; the step then
    // delivers it, and nothing may touch the dead object. The absent log line shows that the
    // handler did not run.
    Application::setAdvertisingIdAnswer({"ad-id-1", true, ""});
    { NvxGmConfig shortLived(7, "secret"); }
    engine.step();
    EXPECT_FALSE(console.contains("Advertising Id Received"));
}

}  // namespace
