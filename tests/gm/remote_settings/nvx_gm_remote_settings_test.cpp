/*
 * Drives the remote settings store through hub status changes and handshake answers, on an engine
 * whose frames the tests step by hand. The settings text comes from the "settings" entry of Prefs
 * when the start is offline, or from the "settings" value of a server answer. Both store events
 * are written down with the frame they came in, so one list comparison checks order, timing and
 * payload together. A test that compares events must call store() before it sends a signal,
 * because that call attaches the recorders.
 */
#include "gm/remote_settings/nvx_gm_remote_settings.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "gm/nvx_gm.hpp"
#include "platform/core/console.hpp"
#include "platform/engine/engine.hpp"
#include "platform/prefs/prefs.hpp"
#include "platform/time/time.hpp"
#include "runtime/log/nvx_log.hpp"
#include "runtime/utils/json.hpp"
#include "runtime/utils/json_text.hpp"

using NuvixGM::InitializationStatus;
using NuvixGM::NvxGm;
using NuvixGM::RemoteSettings::NvxRemoteSettingsProvider;
using NuvixUtils::JsonValue;
using platform::Prefs;

namespace {

using Lines = std::vector<std::string>;

// Frames of 1/128 s and a fixed step of 4 frames, both exact in binary.
platform::EngineConfig exactFrames() {
    // A frame lasts 0.0078125 s and a fixed step 0.03125 s. Since neither is rounded, sums of
    // frames meet the fixed step exactly, and the tests can name the frame of an event instead of
    // a range.
    platform::EngineConfig config;
    config.frameDelta = 1.0f / 128.0f;
    return config;
}

// The console capture is declared before the engine, so it is built first and destroyed last and
// also covers the engine's own start and teardown. Debug mode is a static flag, which is why the
// destructor has to switch it off again for the tests that follow.
class StoreTest : public ::testing::Test {
protected:
    StoreTest() : engine(exactFrames()) {
        NuvixLog::NvxLog::IsDebugModeOn = true;
        platform::Time::setFixedDeltaTime(4.0f / 128.0f);
    }
    ~StoreTest() override { NuvixLog::NvxLog::IsDebugModeOn = false; }

    NvxRemoteSettingsProvider& store() {
        NvxRemoteSettingsProvider& s = NvxGm::RemoteSettings();
        // Tests call store() many times. Without this flag each call would add two more recorders,
        // and a single signal would show up several times in events.
        if (!_watching) {
            _watching = true;
            s.RemoteSettingsReceived.add(
                [this](bool ok) { record(std::string("received ") + (ok ? "true" : "false")); });
            s.Initialized.add(
                [this](bool ok) { record(std::string("initialized ") + (ok ? "true" : "false")); });
        }
        return s;
    }
    // Writes entries such as "5 initialized true": the current frame count, the event and its
    // flag.
    void record(const std::string& what) {
        events.push_back(std::to_string(platform::Time::frameCount()) + " " + what);
    }

    // What the hub hands out after a successful handshake.
    static void handshake(const JsonValue& parameters) {
        NuvixGM::Models::NvxGmGameSettings settings;
        NvxGm::Initialized().raise(parameters, settings);
    }
    // The settings travel as a string that itself holds JSON, not as a nested object; the object
    // form has its own test below.
    static JsonValue answerWithSettings(const std::string& settingsText) {
        return JsonValue::Map({{"ServerReturnCode", 0}, {"playerId", 1}, {"settings", settingsText}});
    }

    platform::ConsoleCapture console;
    platform::Engine engine;
    Lines events;

private:
    bool _watching = false;
};

// The saved speed is the text "12", and GetInt still gives the number 12. Values can be read as
// soon as the received event has gone out in frame 0, while IsInitialized turns true only with the
// delayed second event, in frame 1 + 4 = 5.
TEST_F(StoreTest, OfflineStartWithASavedCopyServesIt) {
    Prefs::setString("settings", R"({"speed":"12"})");
    store();
    NvxGm::SetStatus(InitializationStatus::WaitingToConnectInternet);
    EXPECT_EQ(events, Lines{"0 received true"});
    EXPECT_EQ(store().GetInt("speed"), 12);
    EXPECT_FALSE(store().IsInitialized());
    engine.stepFrames(5);
    // The keyed wait starts one frame after the signal, then lasts its 4 frames.
    EXPECT_EQ(events, (Lines{"0 received true", "5 initialized true"}));
    EXPECT_TRUE(store().IsInitialized());
}

// With nothing saved, both events still go out so that waiting code is released, but they carry
// false.
TEST_F(StoreTest, OfflineStartWithoutACopyStillInitializes) {
    store();
    NvxGm::SetStatus(InitializationStatus::Failed);
    engine.stepFrames(5);
    EXPECT_EQ(events, (Lines{"0 received false", "5 initialized false"}));
    EXPECT_EQ(store().GetInt("speed", 4), 4);
    EXPECT_EQ(store().HasKey("speed"), false);
    // One line comes from GetInt and one from HasKey: a lookup logs each time it is made without
    // received settings.
    EXPECT_EQ(console.count("[NvxRemoteSettingsProvider] : QelRemoteSettings did NOT received!"), 2u);
}

// The first two statuses leave the store alone. Failed starts offline mode, and the second offline
// status arrives in the same frame, before the delayed event is out, yet adds neither another
// received event nor another wait.
TEST_F(StoreTest, OfflineModeHappensOnceAndOnlyForItsTwoStatuses) {
    store();
    NvxGm::SetStatus(InitializationStatus::Initializing);
    NvxGm::SetStatus(InitializationStatus::RetryingToSolveConnectionProblems);
    EXPECT_TRUE(events.empty());
    NvxGm::SetStatus(InitializationStatus::Failed);
    NvxGm::SetStatus(InitializationStatus::WaitingToConnectInternet);
    engine.stepFrames(10);
    EXPECT_EQ(events, (Lines{"0 received false", "5 initialized false"}));
}

// An offline start does not end the store's interest in the server. The handshake comes in frame
// 10, so its delayed event falls in frame 10 + 5 = 15, and both events are raised a second time.
TEST_F(StoreTest, HandshakeReplacesTheSavedCopyAndSignalsAgain) {
    Prefs::setString("settings", R"({"speed":"12"})");
    store();
    NvxGm::SetStatus(InitializationStatus::Failed);
    engine.stepFrames(10);
    handshake(answerWithSettings(R"({"speed":20, "extra" : true})"));
    engine.stepFrames(5);
    EXPECT_EQ(events,
              (Lines{"0 received true", "5 initialized true", "10 received true", "15 initialized true"}));
    EXPECT_EQ(Prefs::getString("settings"),
              R"({"speed":20, "extra" : true})");  // the text as received
    EXPECT_EQ(store().GetInt("speed"), 20);
    // The store has let go of the hub: a second answer changes nothing.
    handshake(answerWithSettings(R"({"speed":30})"));
    EXPECT_EQ(store().GetInt("speed"), 20);
}

// No status change happens here, so the saved 12 is never served: the handshake alone produces the
// events. The object's members keep their order in the saved text.
TEST_F(StoreTest, SettingsGivenAsAnObjectAreTakenAsItsCompactText) {
    Prefs::setString("settings", R"({"speed":"12"})");
    store();
    handshake(
        JsonValue::Map({{"ServerReturnCode", 0},
                        {"playerId", 1},
                        {"settings", JsonValue::Map({{"speed", 20}, {"name", "fast"}, {"ratio", 0.5}})}}));
    engine.stepFrames(5);
    EXPECT_EQ(events, (Lines{"0 received true", "5 initialized true"}));
    EXPECT_EQ(store().GetInt("speed"), 20);
    EXPECT_EQ(store().GetString("name"), "fast");
    // 0.5 is exact in binary, so plain equality is enough.
    EXPECT_EQ(store().GetFloat("ratio"), 0.5f);
    // Saved as text, so the next offline start reads it like any copy.
    EXPECT_EQ(Prefs::getString("settings"), R"({"speed":20,"name":"fast","ratio":0.5})");
}

// A saved copy exists, but an answer without settings does not fall back to it: the events carry
// false. The copy stays in Prefs untouched for a later offline start.
TEST_F(StoreTest, AnswerWithoutSettingsReleasesWaitersButKeepsTheCopy) {
    Prefs::setString("settings", R"({"speed":"12"})");
    store();
    handshake(JsonValue::Map({{"ServerReturnCode", 0}, {"playerId", 1}}));
    engine.stepFrames(5);
    EXPECT_EQ(events, (Lines{"0 received false", "5 initialized false"}));
    EXPECT_EQ(Prefs::getString("settings"), R"({"speed":"12"})");
    // A debug line, below the store's Info threshold.
    EXPECT_FALSE(console.contains("Server did NOT return any RemoteSettings"));
}

// A null "settings" value counts the same as a missing one. Because the offline start has already
// released the waiters with true, no event with false may follow, and the values served so far
// stay readable.
TEST_F(StoreTest, AnswerWithoutSettingsAfterOfflineModeSignalsNothing) {
    Prefs::setString("settings", R"({"speed":"12"})");
    store();
    NvxGm::SetStatus(InitializationStatus::Failed);
    engine.stepFrames(10);
    handshake(JsonValue::Map({{"playerId", 1}, {"settings", nullptr}}));
    engine.stepFrames(10);
    EXPECT_EQ(events, (Lines{"0 received true", "5 initialized true"}));
    EXPECT_EQ(store().GetInt("speed"), 12);
}

// The received flag only says that a saved entry was taken up, not that it can be used: an array,
// broken JSON, an empty text and a bare number all set it. Asking for "0" makes sure that the
// array [1,2] does not answer to its index as a key.
TEST_F(StoreTest, SettingsThatAreNoObjectHoldNoKeys) {
    for (const char* saved : {"[1,2]", "{", "", "12"}) {
        platform::Engine fresh(exactFrames());
        Prefs::setString("settings", saved);
        NvxRemoteSettingsProvider& s = NvxGm::RemoteSettings();
        NvxGm::SetStatus(InitializationStatus::Failed);
        EXPECT_TRUE(s.IsRemoteSettingsReceived()) << saved;
        EXPECT_FALSE(s.HasKey("0")) << saved;
        EXPECT_EQ(s.GetInt("speed", 3), 3) << saved;
    }
}

// Conversions go through the value's text. The JSON value true becomes "True", and letter case
// does not matter to GetBool, but 1 becomes "1", which is no bool. GetInt refuses "12.5" instead
// of cutting it to 12, and takes " -3 " despite the spaces.
TEST_F(StoreTest, LookupsConvertTheValuesText) {
    Prefs::setString("settings",
                     R"({"int":12,"frac":12.5,"upper":"TRUE","one":1,"seven":7,"yes":true,"abc":"abc",)"
                     R"("padded":" -3 ","text":"2.5","nul":null,"map":{"k":1},"list":[1,"a",null]})");
    store();
    NvxGm::SetStatus(InitializationStatus::Failed);
    NvxRemoteSettingsProvider& s = store();
    // Drops what the start has logged, so that the final check for an empty console is about the
    // lookups alone.
    console.clear();
    EXPECT_EQ(s.GetInt("int"), 12);
    EXPECT_EQ(s.GetInt("frac", -1), -1);
    EXPECT_EQ(s.GetInt("padded"), -3);
    EXPECT_EQ(s.GetInt("abc", 9), 9);
    EXPECT_EQ(s.GetInt("nul", 9), 9);
    EXPECT_EQ(s.GetInt("missing", 9), 9);
    EXPECT_EQ(s.GetFloat("frac"), 12.5f);
    EXPECT_EQ(s.GetFloat("int"), 12.0f);
    EXPECT_EQ(s.GetFloat("text"), 2.5f);
    EXPECT_EQ(s.GetFloat("yes", 0.5f), 0.5f);
    EXPECT_EQ(s.GetBool("upper"), true);
    EXPECT_EQ(s.GetBool("yes"), true);
    // Asked with both defaults: getting each one back shows that the conversion failed, where a
    // single call could be mistaken for a converted value.
    EXPECT_EQ(s.GetBool("one", false), false);
    EXPECT_EQ(s.GetBool("one", true), true);
    EXPECT_EQ(s.GetString("seven"), "7");
    EXPECT_EQ(s.GetString("yes"), "True");
    EXPECT_EQ(s.GetString("frac"), "12.5");
    EXPECT_EQ(s.GetString("nul", "d"), "d");
    EXPECT_EQ(s.GetString("missing", std::nullopt), std::nullopt);
    EXPECT_EQ(s.GetString("map"), R"({"k":1})");
    // A key whose value is null exists, although the typed lookups above answer it with their
    // default.
    EXPECT_TRUE(s.HasKey("nul"));
    EXPECT_FALSE(s.HasKey("missing"));
    EXPECT_TRUE(console.lines().empty()) << console.joined();  // absent keys are silent
}

TEST_F(StoreTest, ArraysAndObjects) {
    Prefs::setString("settings", R"({"list":[1,"a",null,2.5,true],"empty":[],"map":{"k":1},"num":3})");
    store();
    NvxGm::SetStatus(InitializationStatus::Failed);
    NvxRemoteSettingsProvider& s = store();
    using Texts = std::vector<std::optional<std::string>>;
    const Texts fallback{"x"};
    // An optional element type keeps the null in its place, so positions match the server's list.
    // The plain types below leave out what they cannot hold, and the results get shorter.
    EXPECT_EQ(s.GetArray<std::optional<std::string>>("list", fallback),
              (Texts{"1", "a", std::nullopt, "2.5", "True"}));
    EXPECT_EQ(s.GetArray<std::string>("list", {}), (std::vector<std::string>{"1", "a", "2.5", "True"}));
    // "a" and null drop out; 1 stays 1, 2.5 gives 2 and true gives 1. Elements are thus converted
    // more freely than by GetInt, which answers 12.5 with the default.
    EXPECT_EQ(s.GetArray<int>("list", {}), (std::vector<int>{1, 2, 1}));
    EXPECT_EQ(s.GetArray<bool>("list", {}), (std::vector<bool>{true, true, true}));
    // An empty list is answered with the fallback, just like a missing key, so a caller cannot
    // tell the two apart.
    EXPECT_EQ(s.GetArray<std::optional<std::string>>("empty", fallback), fallback);
    EXPECT_EQ(s.GetArray<std::optional<std::string>>("missing", fallback), fallback);
    // Has to stand before the lookup of "map", which does write this line.
    EXPECT_FALSE(console.contains("Incoming object is NOT list!!!!"));
    EXPECT_EQ(s.GetArray<std::optional<std::string>>("map", fallback), fallback);
    EXPECT_EQ(console.count("[NvxRemoteSettingsProvider] : Incoming object is NOT list!!!!"), 1u);

    const JsonValue defaultMap = JsonValue::Map({{"d", 1}});
    EXPECT_EQ(NuvixUtils::ToCompactJson(s.GetObject("map", defaultMap)), R"({"k":1})");
    EXPECT_EQ(NuvixUtils::ToCompactJson(s.GetObject("list", defaultMap)), R"({"d":1})");
    EXPECT_EQ(NuvixUtils::ToCompactJson(s.GetObject("num", defaultMap)), R"({"d":1})");
}

// Seven lookups, one of each kind, make seven log lines, and each returns the default it was
// given.
TEST_F(StoreTest, LookupsBeforeAnySignalLogAndAnswerDefaults) {
    NvxRemoteSettingsProvider& s = store();
    EXPECT_FALSE(s.HasKey("a"));
    EXPECT_EQ(s.GetInt("a", 5), 5);
    EXPECT_EQ(s.GetFloat("a", 0.5f), 0.5f);
    EXPECT_EQ(s.GetBool("a", true), true);
    EXPECT_EQ(s.GetString("a", "d"), "d");
    EXPECT_EQ(s.GetArray<int>("a", {4}), std::vector<int>{4});
    EXPECT_EQ(NuvixUtils::ToCompactJson(s.GetObject("a", JsonValue::Map({{"d", 1}}))), R"({"d":1})");
    EXPECT_EQ(console.count("[NvxRemoteSettingsProvider] : QelRemoteSettings did NOT received!"), 7u);
}

// The callback waits for the delayed event, not for the received one that Failed raises at once.
// The handshake raises the delayed event again, but the callback has been used up by then. Once
// the store is initialized, a new callback runs inside the DoAfterInitialized call itself.
TEST_F(StoreTest, DoAfterInitializedWaitsForTheDelayedSignal) {
    store();
    int ran = 0;
    store().DoAfterInitialized([&] { ++ran; });
    NvxGm::SetStatus(InitializationStatus::Failed);
    EXPECT_EQ(ran, 0);
    engine.stepFrames(5);
    EXPECT_EQ(ran, 1);
    handshake(answerWithSettings("{}"));
    engine.stepFrames(10);
    EXPECT_EQ(ran, 1);  // once
    bool atOnce = false;
    store().DoAfterInitialized([&] { atOnce = true; });
    EXPECT_TRUE(atOnce);
}

}  // namespace
