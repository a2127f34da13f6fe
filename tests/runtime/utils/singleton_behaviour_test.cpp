/*
 * Checks how a component class keeps one shared instance. Whichever comes first, a component's own
 * awake or a read of Instance() that finds it in the scene, initializes it through OnAwake() and
 * stores it. A later component destroys its whole scene object instead, while an instance that was
 * destroyed gives way to the next one. The tests tell these paths apart by counting the calls of
 * OnAwake(), start() and update().
 */
#include "runtime/utils/singleton_behaviour.hpp"

#include <gtest/gtest.h>

#include "platform/core/console.hpp"
#include "platform/engine/engine.hpp"
#include "platform/scene/scene_object.hpp"

using platform::SceneObject;

namespace singleton_test {

// Global counts outlive the components, so calls made by a duplicate would still show after it is
// gone.
int g_awakes = 0;
int g_starts = 0;
int g_updates = 0;

class Solo : public NuvixUtils::SingletonBehaviour<Solo> {
public:
    int awakes = 0;

protected:
    void OnAwake() override {
        ++awakes;
        ++g_awakes;
    }
    void start() override { ++g_starts; }
    void update() override { ++g_updates; }
};

// Reads the singleton from its own creation, as a component created before it would.
class Reader : public platform::Component {
public:
    Solo* seen = nullptr;

protected:
    void awake() override { seen = Solo::Instance(); }
};

class SingletonTest : public ::testing::Test {
protected:
    // The counts are shared by the tests of one process, so each test starts them from zero.
    SingletonTest() {
        g_awakes = 0;
        g_starts = 0;
        g_updates = 0;
    }
    // Declared before the engine, so it is built first and destroyed last and captures what the
    // engine logs from start to end.
    platform::ConsoleCapture console;
    platform::Engine engine;
};

TEST_F(SingletonTest, FirstInstanceInitializesOnceAndBecomesTheInstance) {
    Solo& solo = SceneObject::create("solo").addComponent<Solo>();
    EXPECT_EQ(solo.awakes, 1);
    EXPECT_EQ(Solo::Instance(), &solo);
    EXPECT_EQ(solo.awakes, 1);
    EXPECT_TRUE(console.lines().empty());
}

TEST_F(SingletonTest, LaterDuplicateDestroysItsSceneObjectWithoutInitializing) {
    engine.scenes().registerScene(0, "boot", [] { SceneObject::create("first").addComponent<Solo>(); });
    engine.scenes().registerScene(1, "again", [] {
        auto& second = SceneObject::create("second");
        second.addComponent<Solo>();
        // A child of the duplicate's object, to show that the destruction takes the objects below
        // it as well.
        SceneObject::create("child").transform().setParent(&second.transform(), false);
    });
    engine.loadFirstScene(0);
    // Has to come before the second scene loads: the first instance must survive the load, or the
    // second would not be a duplicate.
    SceneObject::find("first")->dontDestroyOnLoad();
    Solo* first = Solo::Instance();
    engine.step();
    platform::SceneLoader::loadScene(1);
    engine.step();
    EXPECT_EQ(SceneObject::find("second"), nullptr);
    EXPECT_EQ(SceneObject::find("child"), nullptr);
    EXPECT_EQ(Solo::Instance(), first);
    EXPECT_EQ(g_awakes, 1);
    // The duplicate, made while the scene loads, never starts nor updates.
    EXPECT_EQ(g_starts, 1);
    // One update of the first instance in each of the two steps.
    EXPECT_EQ(g_updates, 2);
}

TEST_F(SingletonTest, InstanceReadBeforeTheCreationFindsAndInitializesIt) {
    auto& object = SceneObject::create("holder");
    object.setActive(false);  // components wake in order on activation: the reader first
    Reader& reader = object.addComponent<Reader>();
    Solo& solo = object.addComponent<Solo>();
    object.setActive(true);
    EXPECT_EQ(reader.seen, &solo);
    EXPECT_EQ(solo.awakes, 1);  // its own creation afterwards did nothing more
    engine.step();
    // When its own awake comes, the component must recognize itself as the stored instance; taken
    // for a duplicate, it would have destroyed this object.
    EXPECT_FALSE(object.isDestroying());
}

TEST_F(SingletonTest, NoInstanceLogsAnErrorAndSearchesAgainNextTime) {
    EXPECT_EQ(Solo::Instance(), nullptr);
    EXPECT_TRUE(
        console.contains(platform::LogChannel::Error,
                         "An instance of singleton_test::Solo is needed in the scene, but there is none."));
    Solo& solo = SceneObject::create("late").addComponent<Solo>();
    EXPECT_EQ(Solo::Instance(), &solo);
    EXPECT_EQ(solo.awakes, 1);
    // The single line is from the failed read; the later, successful one logs nothing.
    EXPECT_EQ(console.lines().size(), 1u);
}

TEST_F(SingletonTest, DestroyedInstanceIsReplacedByTheNextOneFound) {
    Solo& first = SceneObject::create("first").addComponent<Solo>();
    SceneObject::destroy(first.sceneObject());
    // The step completes the destruction, so the second component meets no living instance and is
    // initialized itself.
    engine.step();
    Solo& second = SceneObject::create("second").addComponent<Solo>();
    EXPECT_EQ(Solo::Instance(), &second);
    EXPECT_EQ(second.awakes, 1);
    EXPECT_EQ(g_awakes, 2);
}

TEST_F(SingletonTest, InactiveComponentsAreNotFoundAndTheSetterStores) {
    auto& hidden = SceneObject::create("hidden");
    hidden.setActive(false);
    // Its object is inactive, so it does not awake here, and the search below passes it over.
    Solo& solo = hidden.addComponent<Solo>();
    EXPECT_EQ(Solo::Instance(), nullptr);
    Solo::SetInstance(&solo);
    EXPECT_EQ(Solo::Instance(), &solo);
    EXPECT_EQ(solo.awakes, 0);  // storing is not initializing
}

}  // namespace singleton_test
