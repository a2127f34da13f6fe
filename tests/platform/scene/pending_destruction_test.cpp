// Once its destruction is asked, a component takes no further part: only its onDestroy runs.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/engine/engine.hpp"
#include "platform/routines/routine_host.hpp"
#include "platform/scene/scene_object.hpp"
#include "platform/time/time.hpp"

using namespace platform;

namespace {

using Lines = std::vector<std::string>;

// Records every hook with the frame it ran in.
class Recorder : public Component {
public:
    Recorder(Lines& log, std::string id) : _log(&log), _id(std::move(id)) {}

protected:
    void awake() override { note("awake"); }
    void start() override { note("start"); }
    void update() override { note("update"); }
    void lateUpdate() override { note("lateUpdate"); }
    void fixedUpdate() override { note("fixedUpdate"); }
    void onApplicationPause(bool) override { note("pause"); }
    void onApplicationFocus(bool) override { note("focus"); }
    void onApplicationQuit() override { note("quit"); }
    void onDestroy() override { note("destroy"); }

    void note(const char* hook) {
        _log->push_back(std::to_string(Time::frameCount()) + " " + _id + "." + hook);
    }

private:
    Lines* _log;
    std::string _id;
};

// Asks for its own object's destruction on creation, as a duplicate singleton does.
class DestroysOnAwake : public Recorder {
public:
    using Recorder::Recorder;

protected:
    void awake() override {
        Recorder::awake();
        SceneObject::destroy(sceneObject());
    }
};

// Destroys a victim from its update, before the victim's update in the same frame.
class Killer : public Component {
public:
    explicit Killer(SceneObject& victim) : _victim(&victim) {}

protected:
    void update() override {
        if (Time::frameCount() == 2) SceneObject::destroy(*_victim);
    }

private:
    SceneObject* _victim;
};

Routine everyFrame(Lines& log) {
    SKYDIVE_ROUTINE;
    for (;;) {
        log.push_back(std::to_string(Time::frameCount()) + " routine");
        co_yield nullptr;
    }
}

TEST(PendingDestruction, OnlyOnDestroyRunsAfterTheRequest) {
    Lines log;      // outlives the engine, whose end still logs
    Engine engine;  // fixed steps of 0.02 s: one in frame 2

    // Asked between frames: the next frame runs none of its hooks.
    auto& early = SceneObject::create("early");
    early.addComponent<Recorder>(log, "early");
    SceneObject::destroy(early);
    engine.sendPause(true);
    engine.sendFocus(false);
    engine.sendQuit();
    engine.step();
    EXPECT_EQ(log, (Lines{"0 early.awake", "1 early.destroy"}));

    // Asked on creation while a scene builds: no start, no update, no routine.
    log.clear();
    engine.scenes().registerScene(0, "boot", [&log] {
        auto& duplicate = SceneObject::create("duplicate");
        duplicate.addComponent<DestroysOnAwake>(log, "duplicate");
        duplicate.addComponent<RoutineHost>().startRoutine(everyFrame(log));
    });
    SceneLoader::loadScene(0);
    engine.step();
    // The routine's first step runs as it starts, inside the creation.
    EXPECT_EQ(log, (Lines{"2 duplicate.awake", "2 routine", "2 duplicate.destroy"}));
    EXPECT_EQ(SceneObject::find("duplicate"), nullptr);
}

TEST(PendingDestruction, RequestDuringAnUpdateSkipsTheRestOfThatFrame) {
    Lines log;  // outlives the engine, whose end still logs
    Engine engine;
    auto& victim = SceneObject::create("victim");
    SceneObject::create("killer").addComponent<Killer>(victim);
    victim.addComponent<Recorder>(log, "victim");
    victim.addComponent<RoutineHost>().startRoutine(everyFrame(log));
    SceneObject::create("bystander").addComponent<Recorder>(log, "bystander");
    engine.stepFrames(3);
    // Frame 2: the fixed step comes first, then the killer's update; after it the victim
    // sees nothing more but its end.
    EXPECT_EQ(
        log, (Lines{"0 victim.awake", "0 routine", "0 bystander.awake", "1 victim.start", "1 bystander.start",
                    "1 victim.update", "1 bystander.update", "1 routine", "1 victim.lateUpdate",
                    "1 bystander.lateUpdate", "2 victim.fixedUpdate", "2 bystander.fixedUpdate",
                    "2 bystander.update", "2 bystander.lateUpdate", "2 victim.destroy",
                    "3 bystander.fixedUpdate", "3 bystander.update", "3 bystander.lateUpdate"}));
}

}  // namespace
