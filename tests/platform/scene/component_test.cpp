#include "platform/scene/component.hpp"

#include <gtest/gtest.h>

#include <utility>

#include "platform/engine/engine.hpp"
#include "platform/scene/scene_object.hpp"

using namespace platform;

namespace {

// The world skips a per-frame hook a class leaves alone; every way of overriding one must
// still be seen, whatever the access of the override and wherever it sits in the hierarchy.
struct Calls {
    int fixed = 0;
    int update = 0;
    int late = 0;
};

class PublicOverrides : public Component {
public:
    explicit PublicOverrides(Calls& calls) : _calls(&calls) {}
    void fixedUpdate() override { ++_calls->fixed; }
    void update() override { ++_calls->update; }
    void lateUpdate() override { ++_calls->late; }

private:
    Calls* _calls;
};

class ProtectedOverrides : public Component {
public:
    explicit ProtectedOverrides(Calls& calls) : _calls(&calls) {}

protected:
    void fixedUpdate() override { ++_calls->fixed; }
    void update() override { ++_calls->update; }
    void lateUpdate() override { ++_calls->late; }

private:
    Calls* _calls;
};

class PrivateOverrides : public Component {
public:
    explicit PrivateOverrides(Calls& calls) : _calls(&calls) {}

private:
    void fixedUpdate() override { ++_calls->fixed; }
    void update() override { ++_calls->update; }
    void lateUpdate() override { ++_calls->late; }
    Calls* _calls;
};

// Overrides sit in an intermediate class; the concrete class adds nothing.
class Inherited : public ProtectedOverrides {
public:
    using ProtectedOverrides::ProtectedOverrides;
};

class OnlyLateUpdate : public Component {
public:
    explicit OnlyLateUpdate(Calls& calls) : _calls(&calls) {}

protected:
    void lateUpdate() override { ++_calls->late; }

private:
    Calls* _calls;
};

// Skipped hooks must not shift anything: the next component still runs in its turn.
class NoHooks : public Component {};

}  // namespace

TEST(ComponentHooks, EveryOverrideRunsWhateverItsAccessOrPlace) {
    Engine engine;  // 60 frames per second, fixed steps of 0.02 s
    auto& obj = SceneObject::create("hooks");
    Calls publicCalls, protectedCalls, privateCalls, inheritedCalls, lateCalls;
    obj.addComponent<NoHooks>();
    obj.addComponent<PublicOverrides>(publicCalls);
    obj.addComponent<ProtectedOverrides>(protectedCalls);
    obj.addComponent<PrivateOverrides>(privateCalls);
    obj.addComponent<Inherited>(inheritedCalls);
    obj.addComponent<OnlyLateUpdate>(lateCalls);
    engine.stepFrames(60);  // one second: 50 fixed steps
    const std::pair<const char*, const Calls*> all[] = {{"public", &publicCalls},
                                                        {"protected", &protectedCalls},
                                                        {"private", &privateCalls},
                                                        {"inherited", &inheritedCalls}};
    for (const auto& [name, calls] : all) {
        EXPECT_EQ(calls->update, 60) << name;
        EXPECT_EQ(calls->late, 60) << name;
        EXPECT_NEAR(calls->fixed, 50, 1) << name;
    }
    EXPECT_EQ(lateCalls.late, 60);
    EXPECT_EQ(lateCalls.update, 0);
}
