/*
 * Tests the static Application calls against a live platform::Engine, which each test builds first
 * because the settings last only as long as that engine. They cover identity, reachability,
 * language, URL opening and the advertising id. A request for that id is answered by the engine in
 * a later frame, so those tests step the engine and note the frame count inside the callback.
 * Where a message is part of the behaviour, a ConsoleCapture opened beforehand collects it.
 */
#include "platform/app/application.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/core/console.hpp"
#include "platform/engine/engine.hpp"
#include "platform/scene/scene_object.hpp"
#include "platform/time/time.hpp"

using platform::Application;
using platform::NetworkReachability;
using platform::RuntimePlatform;
using platform::Time;

namespace {

// frame is the count at the moment the callback ran, which is how the tests tell in which frame a
// request was answered.
struct Answer {
    std::int64_t frame;
    std::string id;
    bool tracking;
    std::string error;
};

// The callback keeps a reference, so the vector must live until the request is answered.
Application::AdvertisingIdCallback recordInto(std::vector<Answer>& answers) {
    return [&answers](const std::string& id, bool tracking, const std::string& error) {
        answers.push_back({Time::frameCount(), id, tracking, error});
    };
}

// Asks for the advertising id from inside a frame's update.
class AsksInUpdate : public platform::Component {
public:
    // Set after addComponent returns and before frame 2, whose update dereferences it.
    std::vector<Answer>* answers = nullptr;

protected:
    void update() override {
        if (Time::frameCount() == 2) Application::requestAdvertisingIdentifierAsync(recordInto(*answers));
    }
};

}  // namespace

TEST(Application, DefaultsOfThisBuild) {
    platform::Engine engine;
    EXPECT_EQ(Application::platform(), RuntimePlatform::LinuxPlayer);
    EXPECT_STREQ(platform::toString(Application::platform()), "LinuxPlayer");
    EXPECT_EQ(Application::identifier(), "com.nuvix.skydive");
    EXPECT_EQ(Application::version(), "1.0");
    EXPECT_EQ(Application::internetReachability(), NetworkReachability::ReachableViaLocalAreaNetwork);
}

TEST(Application, SettingsAreKeptPerEngine) {
    {
        platform::Engine engine;
        Application::setPlatform(RuntimePlatform::Android);
        Application::setIdentifier("com.example.other");
        Application::setVersion("1.12");
        Application::setInternetReachability(NetworkReachability::NotReachable);
        EXPECT_EQ(Application::platform(), RuntimePlatform::Android);
        EXPECT_EQ(Application::identifier(), "com.example.other");
        EXPECT_EQ(Application::version(), "1.12");
        EXPECT_EQ(Application::internetReachability(), NetworkReachability::NotReachable);
        int polls = 0;
        // The provider outranks the NotReachable set above. One read must poll it exactly once,
        // which polls confirms.
        Application::setReachabilityProvider([&polls] {
            ++polls;
            return NetworkReachability::ReachableViaCarrierDataNetwork;
        });
        EXPECT_EQ(Application::internetReachability(), NetworkReachability::ReachableViaCarrierDataNetwork);
        EXPECT_EQ(polls, 1);
    }
    platform::Engine fresh;
    EXPECT_EQ(Application::platform(), RuntimePlatform::LinuxPlayer);
    EXPECT_EQ(Application::version(), "1.0");
}

// A second game that never names itself would report as the first one: the engine's start says so,
// once, and only then; setting any identifier, the default one included, silences it.
TEST(Application, StartWarnsOnlyWhenTheIdentifierWasNeverSet) {
    struct Case {
        const char* name;
        const char* identifier;  // null: never set
        bool warns;
    };
    for (const Case c :
         {Case{"never set", nullptr, true}, Case{"own identifier", "com.example.second", false},
          Case{"the default, on purpose", Application::kDefaultIdentifier, false}}) {
        SCOPED_TRACE(c.name);
        platform::Engine engine;
        if (c.identifier) Application::setIdentifier(c.identifier);
        // Two scenes, to show that the warning belongs to the engine's start: loading the second
        // must not repeat it.
        engine.scenes().registerScene(0, "Boot", [] {});
        engine.scenes().registerScene(1, "Next", [] {});
        // Opened after setIdentifier and before loadFirstScene, so it holds what the start prints.
        // The warning is recognised by the setter's name in its text.
        platform::ConsoleCapture console;
        engine.loadFirstScene(0);
        platform::SceneLoader::loadScene(1);
        engine.stepFrames(2);
        EXPECT_EQ(console.count("setIdentifier"), c.warns ? 1u : 0u) << console.joined();
        if (c.warns) {
            EXPECT_TRUE(console.contains(platform::LogChannel::Warning, "\"com.nuvix.skydive\""));
        }
    }
}

TEST(Application, SystemLanguageFollowsTheEnvironmentUnlessSet) {
    platform::Engine engine;
    const char* saved = std::getenv("LC_ALL");
    // Copied because setenv may invalidate the pointer from getenv. saved itself is used later
    // only to tell an unset variable from a set one.
    const std::string savedValue = saved ? saved : "";
    setenv("LC_ALL", "tr_TR.UTF-8", 1);
    EXPECT_EQ(Application::systemLanguage(), "Turkish");
    Application::setSystemLanguage("German");
    EXPECT_EQ(Application::systemLanguage(), "German");
    Application::resetSystemLanguage();
    EXPECT_EQ(Application::systemLanguage(), "Turkish");
    // LC_ALL belongs to the whole process, so later tests need it back as it was, unset included.
    if (saved)
        setenv("LC_ALL", savedValue.c_str(), 1);
    else
        unsetenv("LC_ALL");
}

TEST(Application, AdvertisingIdAnswersInALaterFrameNeverInsideTheCall) {
    platform::Engine engine;
    std::vector<Answer> answers;
    ASSERT_TRUE(Application::requestAdvertisingIdentifierAsync(recordInto(answers)));
    EXPECT_TRUE(answers.empty());
    engine.step();
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].frame, 1);
    EXPECT_EQ(answers[0].id, "");
    EXPECT_FALSE(answers[0].tracking);
    EXPECT_EQ(answers[0].error, "Advertising identifier is not available on this platform");

    // Asked during frame 2's update: answered at the start of frame 3.
    auto& asker = platform::SceneObject::create("asker").addComponent<AsksInUpdate>();
    asker.answers = &answers;
    // Replaces the error answer for the request still to come; none is pending here, since the
    // first was answered in frame 1.
    Application::setAdvertisingIdAnswer({"38400000-8cf0-11bd-b23e-10b96e40000d", true, ""});
    // Runs frames 2, 3 and 4: the request, its answer, and one more that must add nothing.
    engine.stepFrames(3);
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers[1].frame, 3);
    EXPECT_EQ(answers[1].id, "38400000-8cf0-11bd-b23e-10b96e40000d");
    EXPECT_TRUE(answers[1].tracking);
    EXPECT_EQ(answers[1].error, "");
}

TEST(Application, AdvertisingIdRequestsAnswerInOrderAndCallbacksMayAskAgain) {
    platform::Engine engine;
    std::vector<std::string> order;
    // This callback asks again while the answers of frame 1 are being given. The new request waits
    // for frame 2 instead of joining the current round, where a callback that asks again each time
    // would never let the frame end.
    Application::requestAdvertisingIdentifierAsync([&](const std::string&, bool, const std::string&) {
        order.push_back("a@" + std::to_string(Time::frameCount()));
        Application::requestAdvertisingIdentifierAsync([&](const std::string&, bool, const std::string&) {
            order.push_back("c@" + std::to_string(Time::frameCount()));
        });
    });
    Application::requestAdvertisingIdentifierAsync([&](const std::string&, bool, const std::string&) {
        order.push_back("b@" + std::to_string(Time::frameCount()));
    });
    engine.stepFrames(3);
    EXPECT_EQ(order, (std::vector<std::string>{"a@1", "b@1", "c@2"}));
}

TEST(Application, AdvertisingIdRequestWithoutCallbackIsRefused) {
    platform::Engine engine;
    platform::ConsoleCapture console;
    EXPECT_FALSE(Application::requestAdvertisingIdentifierAsync({}));
    EXPECT_TRUE(console.contains(platform::LogChannel::Error, "no callback"));
    // An empty std::function throws when called, so this step shows that the refused request was
    // not queued.
    engine.step();
}

TEST(Application, OpenUrlGoesToTheHandlerAndTheDefaultOnlyRecordsAndPrints) {
    platform::Engine engine;
    platform::ConsoleCapture console;
    Application::openURL("market://details?id=com.nuvix.skydive");
    EXPECT_EQ(Application::openedUrls(), (std::vector<std::string>{"market://details?id=com.nuvix.skydive"}));
    EXPECT_TRUE(console.contains(platform::LogChannel::Info, "market://details?id=com.nuvix.skydive"));

    std::vector<std::string> handled;
    Application::setUrlHandler([&handled](std::string_view url) { handled.emplace_back(url); });
    Application::openURL("https://apps.apple.com/app/id1");
    EXPECT_EQ(handled, (std::vector<std::string>{"https://apps.apple.com/app/id1"}));
    // Still 1: a URL given to a handler is not added to the record.
    EXPECT_EQ(Application::openedUrls().size(), 1u);

    // An empty handler brings back the default. The earlier record is kept, so the count goes on
    // from 1 to 2.
    Application::setUrlHandler({});
    Application::openURL("https://example.invalid/");
    EXPECT_EQ(Application::openedUrls().size(), 2u);
}
