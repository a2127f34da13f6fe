/*
 * Checks the defaults, the JSON form and the merging of two settings types, GameSettings and
 * NvxGmGameSettings. JSON text goes through received(), which parses it and records a failure if
 * that does not work; the getters are then compared with fixed values. The last test builds a
 * local and a server copy this way and joins them with CopyFrom.
 */
#include "gm/nvx_gm_game_settings.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "gm/game_settings.hpp"
#include "platform/serial/record_json.hpp"

using NuvixGM::Models::GameSettings;
using NuvixGM::Models::NvxGmGameSettings;

namespace {

// A failed parse is recorded with EXPECT_TRUE because gtest's ASSERT macros need a function
// returning void. The test then goes on with fresh settings instead of reading an empty optional.
NvxGmGameSettings received(std::string_view json) {
    auto settings = platform::fromJson<NvxGmGameSettings>(json);
    EXPECT_TRUE(settings.has_value()) << json;
    return settings.value_or(NvxGmGameSettings());
}

TEST(GameSettings, EditorDefaultsKeepLegacyMarketingOn) {
    const GameSettings settings;
    EXPECT_EQ(settings.AppStoreId, "");
    EXPECT_FALSE(settings.PersistentProgressEnabled);
    EXPECT_FALSE(settings.SubscriptionEnabled);
    EXPECT_TRUE(settings.LegacyMarketingEnabled);
    // The whole text is compared, so the order of the keys and the lack of spaces count too.
    EXPECT_EQ(platform::toJson(settings),
              R"({"AppStoreId":"","PersistentProgressEnabled":false,"SubscriptionEnabled":false,)"
              R"("LegacyMarketingEnabled":true})");
}

// A text nobody has set is nullopt, not an empty string. Legacy marketing starts off here, while
// GameSettings starts with it on.
TEST(NvxGmGameSettings, FreshSettingsHoldNothing) {
    const NvxGmGameSettings fresh;
    EXPECT_EQ(fresh.AppStoreId(), std::nullopt);
    EXPECT_EQ(fresh.AdjustFirstOpenEventToken(), std::nullopt);
    EXPECT_EQ(fresh.MinClientVersion(), 0.0f);
    EXPECT_FALSE(fresh.TrackProgress());
    EXPECT_FALSE(fresh.LegacyMarketingEnabled());
    EXPECT_FALSE(fresh.PersistentProgressEnabled);
}

TEST(NvxGmGameSettings, StartUpConstructorSetsItsFourFields) {
    const NvxGmGameSettings settings("com.studio.game", true, true, true);
    EXPECT_EQ(settings.AppStoreId(), "com.studio.game");
    EXPECT_TRUE(settings.LegacyMarketingEnabled());
    EXPECT_TRUE(settings.SubscriptionEnabled());
    EXPECT_TRUE(settings.PersistentProgressEnabled);
    EXPECT_FALSE(settings.TrackProgress());
    EXPECT_FALSE(settings.LiveTuneEnabled());
    EXPECT_EQ(settings.AdjustGiftEventToken(), std::nullopt);
}

TEST(NvxGmGameSettings, ReadsItsJsonFormByFieldName) {
    // The input holds an empty text, leaves out the rewarded show event and adds a key the type
    // does not have: the first reads as "", the second as nullopt, and the third does not stop the
    // parse.
    const NvxGmGameSettings settings =
        received(R"({"adjustFirstOpenEvent":"fo","adjustGiftEvent":"","minClientVersion":1.2,)"
                 R"("appStoreId":"123",)"
                 R"("trackProgress":true,"pushEnabled":true,"liveTuneEnabled":true,)"
                 R"("subscriptionEnabled":true,)"
                 R"("leaderboardEnabled":true,"legacyMarketingEnabled":true,"unknown":[1]})");
    EXPECT_EQ(settings.AdjustFirstOpenEventToken(), "fo");
    EXPECT_EQ(settings.AdjustGiftEventToken(), "");
    EXPECT_EQ(settings.AdjustRewardedShowEvent(), std::nullopt);
    EXPECT_EQ(settings.MinClientVersion(), 1.2f);
    EXPECT_EQ(settings.AppStoreId(), "123");
    EXPECT_TRUE(settings.TrackProgress() && settings.PushEnabled() && settings.LiveTuneEnabled());
    EXPECT_TRUE(settings.SubscriptionEnabled() && settings.LeaderboardEnabled() &&
                settings.LegacyMarketingEnabled());
    // fromJson is strict: one member of the wrong type, or a root that is no object, yields no
    // settings at all. The handshake is more lenient and lets such a member keep its default.
    EXPECT_EQ(platform::fromJson<NvxGmGameSettings>(R"({"minClientVersion":"1.2"})"), std::nullopt);
    EXPECT_EQ(platform::fromJson<NvxGmGameSettings>("[]"), std::nullopt);
}

TEST(NvxGmGameSettings, CopyFromMergesWhatTheServerSent) {
    struct Case {
        const char* name;
        const char* json;
        std::optional<std::string> appStoreId;
        std::optional<std::string> firstOpenToken;
        float minClientVersion;
        bool trackProgress;
        bool legacyMarketing;
    };
    // Flags take the server's value even when it was not sent, texts replace the local ones when
    // set, and a minimum counts unless it is 0. So {"minClientVersion":2.25} turns 1.5 into 2.25
    // and also switches both flags off, since their missing keys read as false.
    const Case cases[] = {
        // Local: store id "local", token "tok", minimum 1.5, tracking and legacy marketing on.
        {"empty answer clears the flags, keeps the rest", "{}", "local", "tok", 1.5f, false, false},
        {"missing trackProgress turns tracking off", R"({"legacyMarketingEnabled":true})", "local", "tok",
         1.5f, false, true},
        {"minimum 0 keeps the local minimum", R"({"minClientVersion":0,"trackProgress":true})", "local",
         "tok", 1.5f, true, false},
        {"a minimum replaces it", R"({"minClientVersion":2.25})", "local", "tok", 2.25f, false, false},
        {"an empty store id replaces the local one", R"({"appStoreId":""})", "", "tok", 1.5f, false, false},
        {"a null text is unset", R"({"appStoreId":null,"adjustFirstOpenEvent":null})", "local", "tok", 1.5f,
         false, false},
        {"texts replace", R"({"appStoreId":"srv","adjustFirstOpenEvent":"new"})", "srv", "new", 1.5f, false,
         false},
    };
    for (const Case& c : cases) {
        // Built anew for each case, as CopyFrom changes it in place.
        NvxGmGameSettings local =
            received(R"({"appStoreId":"local","adjustFirstOpenEvent":"tok","minClientVersion":1.5,)"
                     R"("trackProgress":true,)"
                     R"("legacyMarketingEnabled":true})");
        local.PersistentProgressEnabled = true;
        NvxGmGameSettings server = received(c.json);
        // The two sides get opposite values, so a merge that copied this field would show as false
        // below.
        server.PersistentProgressEnabled = false;
        local.CopyFrom(server);
        EXPECT_EQ(local.AppStoreId(), c.appStoreId) << c.name;
        EXPECT_EQ(local.AdjustFirstOpenEventToken(), c.firstOpenToken) << c.name;
        EXPECT_EQ(local.MinClientVersion(), c.minClientVersion) << c.name;
        EXPECT_EQ(local.TrackProgress(), c.trackProgress) << c.name;
        EXPECT_EQ(local.LegacyMarketingEnabled(), c.legacyMarketing) << c.name;
        EXPECT_TRUE(local.PersistentProgressEnabled) << c.name << ": the editor decides it";
    }
}

}  // namespace
