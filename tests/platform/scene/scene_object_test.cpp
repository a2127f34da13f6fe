/*
 * Steps an Engine frame by frame and checks how scene objects and components live: hook order,
 * deferred destruction, activation, scene loading, pause messages and parenting. Probe components
 * append "id.hook" lines to a log owned by the fixture and reached through a global pointer, so a
 * test can compare whole sequences. Requests to destroy or to load a later scene take effect in
 * the next engine.step(), which is why the tests check before and after it.
 */
#include "platform/scene/scene_object.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/engine/engine.hpp"

using namespace platform;

namespace {

// Null until SetUp points it at the fixture's log. The hooks use it without a null check, so these
// components belong in SceneFixture tests.
std::vector<std::string>* g_log = nullptr;

class Probe : public Component {
public:
    explicit Probe(std::string id) : _id(std::move(id)) {}
    int updates = 0;

protected:
    void awake() override { g_log->push_back(_id + ".awake"); }
    void start() override { g_log->push_back(_id + ".start"); }
    void update() override {
        ++updates;
        g_log->push_back(_id + ".update");
    }
    void onDestroy() override { g_log->push_back(_id + ".destroy"); }
    // One hook carries both messages: true is logged as ".pause", false as ".resume".
    void onApplicationPause(bool paused) override { g_log->push_back(_id + (paused ? ".pause" : ".resume")); }

private:
    std::string _id;
};

class SelfDestroying : public Component {
protected:
    void update() override {
        SceneObject::destroy(*this);
        g_log->push_back("after-destroy-request");  // the rest of the step still runs
    }
    void onDestroy() override { g_log->push_back("self.destroy"); }
};

class SceneFixture : public ::testing::Test {
protected:
    void SetUp() override { g_log = &log; }
    // Must stay declared before engine: members are destroyed in reverse order, so an onDestroy
    // that runs while the engine ends still finds a live log.
    std::vector<std::string> log;
    Engine engine;
};

}  // namespace

TEST_F(SceneFixture, HooksRunInEngineOrder) {
    auto& a = SceneObject::create("a");
    a.addComponent<Probe>("a");
    // awake runs inside addComponent, before any frame; start waits for the first step and is not
    // repeated in the second.
    EXPECT_EQ(log, (std::vector<std::string>{"a.awake"}));
    engine.step();
    engine.step();
    EXPECT_EQ(log, (std::vector<std::string>{"a.awake", "a.start", "a.update", "a.update"}));
}

TEST_F(SceneFixture, DestructionTakesEffectAfterTheFrame) {
    auto& obj = SceneObject::create("x");
    // An ObjectRef turns false once its target is gone, so it can be tested after the step, when a
    // plain reference would dangle.
    ObjectRef<SelfDestroying> self(&obj.addComponent<SelfDestroying>());
    obj.addComponent<Probe>("p");
    engine.step();
    EXPECT_FALSE(self);
    EXPECT_EQ(obj.getComponent<SelfDestroying>(), nullptr);
    EXPECT_NE(obj.getComponent<Probe>(), nullptr);  // only the component went
    // Every start runs before any update of the frame.
    EXPECT_EQ(log, (std::vector<std::string>{"p.awake", "p.start", "after-destroy-request", "p.update",
                                             "self.destroy"}));
}

TEST_F(SceneFixture, DestroyingObjectEndsChildrenAndComponents) {
    auto& parent = SceneObject::create("parent");
    auto& child = SceneObject::create("child");
    child.transform().setParent(&parent.transform());
    child.addComponent<Probe>("c");
    ObjectRef<SceneObject> childRef(&child);
    // Only the parent is named in the request; the child and its Probe must end through the
    // hierarchy.
    SceneObject::destroy(parent);
    EXPECT_TRUE(childRef);  // deferred
    engine.step();
    EXPECT_FALSE(childRef);
    EXPECT_EQ(log.back(), "c.destroy");
    EXPECT_EQ(SceneObject::find("child"), nullptr);
}

TEST_F(SceneFixture, InactiveObjectsSkipUpdatesAndAwakeOnActivation) {
    auto& obj = SceneObject::create("o");
    // Deactivated before the Probe is added, so even awake is held back until setActive(true).
    obj.setActive(false);
    auto& probe = obj.addComponent<Probe>("o");
    engine.step();
    EXPECT_TRUE(log.empty());
    obj.setActive(true);
    engine.step();
    EXPECT_EQ(log, (std::vector<std::string>{"o.awake", "o.start", "o.update"}));
    EXPECT_EQ(probe.updates, 1);
}

TEST_F(SceneFixture, SceneLoadKeepsOnlySurvivorsAndRunsStartHooksOnce) {
    int hooks = 0;
    engine.addStartHook([&] { ++hooks; });
    engine.scenes().registerScene(0, "boot", [] {
        auto& keeper = SceneObject::create("keeper");
        keeper.dontDestroyOnLoad();
        SceneObject::create("boot-only").addComponent<Probe>("b");
    });
    engine.scenes().registerScene(1, "level", [] { SceneObject::create("level-object"); });
    engine.loadFirstScene(0);
    // Loading the first scene runs the start hook; the count must still be 1 after scene 1 has
    // loaded.
    EXPECT_EQ(hooks, 1);
    SceneLoader::loadScene(1);
    EXPECT_NE(SceneObject::find("boot-only"), nullptr);  // loads at the next frame
    engine.step();
    EXPECT_EQ(SceneObject::find("boot-only"), nullptr);
    EXPECT_NE(SceneObject::find("keeper"), nullptr);
    EXPECT_NE(SceneObject::find("level-object"), nullptr);
    EXPECT_EQ(engine.scenes().activeSceneIndex(), 1);
    EXPECT_EQ(hooks, 1);
    EXPECT_NE(std::find(log.begin(), log.end(), "b.destroy"), log.end());
}

TEST_F(SceneFixture, UnknownSceneIsAnErrorAndNothingChanges) {
    engine.scenes().registerScene(0, "boot", [] { SceneObject::create("boot-object"); });
    engine.loadFirstScene(0);
    // No scene has index 7, so the step must leave both the objects and the active index of scene
    // 0 alone.
    SceneLoader::loadScene(7);
    engine.step();
    EXPECT_NE(SceneObject::find("boot-object"), nullptr);
    EXPECT_EQ(engine.scenes().activeSceneIndex(), 0);
}

TEST_F(SceneFixture, PauseReachesActiveComponents) {
    SceneObject::create("a").addComponent<Probe>("a");
    auto& off = SceneObject::create("off");
    off.addComponent<Probe>("off");
    // Switched off only after its Probe was added to an active object, so its silence below comes
    // from being inactive, not from never having awoken.
    off.setActive(false);
    log.clear();
    engine.sendPause(true);
    engine.sendPause(false);
    EXPECT_EQ(log, (std::vector<std::string>{"a.pause", "a.resume"}));
}

TEST_F(SceneFixture, TransformKeepsWorldPoseWhenReparented) {
    auto& parent = SceneObject::create("p");
    parent.transform().setPosition({10, 0, 0});
    parent.transform().setEulerAngles({0, 90, 0});
    auto& child = SceneObject::create("c");
    child.transform().setPosition({10, 0, 5});
    // Called without a second argument, setParent keeps the world pose and recomputes the local
    // one. The offset from the parent is (0, 0, 5) in world axes.
    child.transform().setParent(&parent.transform());
    const glm::vec3 world = child.transform().position();
    EXPECT_NEAR(world.x, 10, 1e-4);
    EXPECT_NEAR(world.z, 5, 1e-4);
    // 5 forward in world is -5 along the parent's right axis after a 90 degree yaw.
    EXPECT_NEAR(child.transform().localPosition().x, -5, 1e-4);
    EXPECT_EQ(parent.transform().find("c"), &child.transform());
}
