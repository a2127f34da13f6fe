/*
 * Checks how typed remote variables follow the settings store. A variable starts with its default,
 * looks up its key when the store reports received settings, and raises ValueUpdated when it has
 * taken a value. Settings come from a handshake through receive(), or from the saved copy through
 * an offline status. No test steps a frame: the values change within the call that sends the
 * signal, without waiting for the store's delayed initialized event.
 */
#include "gm/remote_settings/remote_variable.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "gm/nvx_gm.hpp"
#include "gm/remote_settings/remote_bool.hpp"
#include "gm/remote_settings/remote_float.hpp"
#include "gm/remote_settings/remote_int.hpp"
#include "gm/remote_settings/remote_string.hpp"
#include "platform/core/console.hpp"
#include "platform/engine/engine.hpp"
#include "platform/prefs/prefs.hpp"
#include "runtime/log/nvx_log.hpp"

using NuvixGM::InitializationStatus;
using NuvixGM::NvxGm;
using NuvixGM::RemoteSettings::RemoteBool;
using NuvixGM::RemoteSettings::RemoteFloat;
using NuvixGM::RemoteSettings::RemoteInt;
using NuvixGM::RemoteSettings::RemoteString;
using NuvixGM::RemoteSettings::RemoteVariable;
using NuvixUtils::JsonValue;

namespace {

class RemoteVariableTest : public ::testing::Test {
protected:
    RemoteVariableTest() { NuvixLog::NvxLog::IsDebugModeOn = true; }
    ~RemoteVariableTest() override { NuvixLog::NvxLog::IsDebugModeOn = false; }

    // The settings arrive from a handshake.
    static void receive(const std::string& settingsText) {
        NuvixGM::Models::NvxGmGameSettings settings;
        // Called for its effect only: the store has to be there to hear the answer raised on the
        // next line, even in a test that has not made a variable yet.
        NvxGm::RemoteSettings();
        NvxGm::Initialized().raise(JsonValue::Map({{"playerId", 1}, {"settings", settingsText}}), settings);
    }

    platform::ConsoleCapture console;
    platform::Engine engine;
};

// The setting is the text "false", which converts like a JSON bool. Only the current value
// changes; Default() still gives the true from the constructor.
TEST_F(RemoteVariableTest, FollowsTheSettingsAndSaysSo) {
    RemoteBool authenticate("idfaAuthenticationOnInitialize", true);
    int updates = 0;
    authenticate.ValueUpdated.add([&] { ++updates; });
    EXPECT_TRUE(authenticate);
    EXPECT_FALSE(authenticate.IsUpdated());
    receive(R"({"idfaAuthenticationOnInitialize":"false"})");
    EXPECT_FALSE(authenticate);
    EXPECT_TRUE(authenticate.Default());
    EXPECT_TRUE(authenticate.IsUpdated());
    EXPECT_EQ(updates, 1);
    EXPECT_EQ(authenticate.ToString(), "False");
}

// A key that is present but does not convert gives the type's zero value, not the variable's
// default: interval goes to 0 although its default is 3. The default applies only while no value
// has been taken. For the bool, the number 1 does not convert either, so it reads false.
TEST_F(RemoteVariableTest, AValueThatDoesNotConvertReadsAsZero) {
    RemoteInt interval("interval", 3);
    RemoteFloat scale("scale", 2.5f);
    RemoteBool enabled("enabled", true);
    RemoteString name("name", "default");
    receive(R"({"interval":"abc","scale":"fast","enabled":1,"name":null})");
    EXPECT_EQ(static_cast<int>(interval), 0);
    EXPECT_EQ(static_cast<float>(scale), 0.0f);
    EXPECT_FALSE(enabled);
    EXPECT_EQ(static_cast<std::optional<std::string>>(name), "");
    EXPECT_EQ(interval.Default(), 3);
}

TEST_F(RemoteVariableTest, TypedValuesAndTheirTexts) {
    RemoteInt interval("interval", 3);
    RemoteFloat scale("scale", 2.5f);
    RemoteString name("name", std::nullopt);
    RemoteBool on("on", true);
    EXPECT_EQ(interval.ToString(), "3");
    EXPECT_EQ(scale.ToString(), "2.5");
    EXPECT_EQ(name.ToString(), std::nullopt);
    EXPECT_EQ(on.ToString(), "True");
    // Seen as the base type, the variable converts to its text, the same one ToString() gives.
    EXPECT_EQ(static_cast<std::optional<std::string>>(static_cast<const RemoteVariable&>(on)), "True");
    receive(R"({"interval":7,"scale":0.25,"name":"sky","on":"TRUE"})");
    EXPECT_EQ(interval.Current(), 7);
    EXPECT_EQ(scale.Current(), 0.25f);
    EXPECT_EQ(name.Current(), "sky");
    EXPECT_TRUE(on.Current());
    // Value() and DefaultValue() return a variant; std::get throws if it holds another type, so
    // this also checks that an int is stored as std::int32_t.
    EXPECT_EQ(std::get<std::int32_t>(interval.Value()), 7);
    EXPECT_EQ(std::get<std::int32_t>(interval.DefaultValue()), 3);
}

// A missing key is not an update: the value stays, no event is raised, and the error names the key
// so that a misspelt one can be found.
TEST_F(RemoteVariableTest, SettingsWithoutTheKeyLeaveTheValueAndSayWhich) {
    RemoteInt interval("idfaAuthorizationInterval", 3);
    int updates = 0;
    interval.ValueUpdated.add([&] { ++updates; });
    receive(R"({"other":1})");
    EXPECT_EQ(interval.Current(), 3);
    EXPECT_FALSE(interval.IsUpdated());
    EXPECT_EQ(updates, 0);
    EXPECT_TRUE(console.contains(platform::LogChannel::Error,
                                 "[RemoteVariable] : Key: 'idfaAuthorizationInterval' does not "
                                 "exist in QelRemoteSettings."));
}

// The received event carries false here. The variable must not look up its key then, or the
// console would hold a complaint about settings that never came.
TEST_F(RemoteVariableTest, AFailedSignalChangesNothing) {
    RemoteInt interval("interval", 3);
    NvxGm::SetStatus(InitializationStatus::Failed);  // offline without a saved copy
    EXPECT_EQ(interval.Current(), 3);
    EXPECT_FALSE(interval.IsUpdated());
    EXPECT_TRUE(console.lines().empty()) << console.joined();
}

// The settings do hold a value under the empty key, so the unchanged 3 shows that such a variable
// skips the lookup altogether.
TEST_F(RemoteVariableTest, AnEmptyKeyNeverChangesAndNeverLogs) {
    RemoteInt unkeyed("", 3);
    receive(R"({"":5})");
    EXPECT_EQ(unkeyed.Current(), 3);
    EXPECT_FALSE(unkeyed.IsUpdated());
    EXPECT_TRUE(console.lines().empty()) << console.joined();
}

TEST_F(RemoteVariableTest, DeclaredAfterTheSettingsStartsWithTheServersValue) {
    receive(R"({"interval":9})");
    // Being const, the variable can only have got the 9 in its constructor, which reads the store
    // when settings are already in.
    const RemoteInt interval("interval", 3);
    EXPECT_EQ(interval.Current(), 9);
    EXPECT_TRUE(interval.IsUpdated());
}

// Both sources count as updates: the saved copy gives 4 on the offline status, then the server's
// answer gives 5, which makes two events.
TEST_F(RemoteVariableTest, FollowsTheOfflineCopyThenTheServer) {
    platform::Prefs::setString("settings", R"({"interval":4})");
    RemoteInt interval("interval", 3);
    int updates = 0;
    interval.ValueUpdated.add([&] { ++updates; });
    NvxGm::SetStatus(InitializationStatus::WaitingToConnectInternet);
    EXPECT_EQ(interval.Current(), 4);
    receive(R"({"interval":5})");
    EXPECT_EQ(interval.Current(), 5);
    EXPECT_EQ(updates, 2);
}

// The destructor has to take the handler off the store's event, or the signal would call into a
// destroyed object. The one handler left at the end belongs to kept.
TEST_F(RemoteVariableTest, AVariableGoneBeforeTheSignalIsNotCalled) {
    auto shortLived = std::make_unique<RemoteInt>("interval", 3);
    shortLived.reset();
    RemoteInt kept("interval", 3);
    receive(R"({"interval":5})");
    EXPECT_EQ(kept.Current(), 5);
    EXPECT_EQ(NvxGm::RemoteSettings().RemoteSettingsReceived.size(), 1u);
}

}  // namespace
