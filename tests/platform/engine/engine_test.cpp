/*
 * Covers which engine is current, when frame pollers start, and how a step's work time is
 * measured. Several engines may be alive at once, and the newest living one is current whatever
 * order they are destroyed in. Services belong to one engine and start fresh with the next. The
 * timing test uses real sleeps, so its bounds leave room for a slow machine.
 */
#include "platform/engine/engine.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

#include "platform/time/clock.hpp"

using platform::Engine;

namespace {
// A service with a known starting value: reading 0 after 5 was stored shows that a new object was
// made.
struct Counter {
    int value = 0;
};
}  // namespace

TEST(Engine, NewestLiveEngineIsCurrentWhateverTheOrderOfDestruction) {
    auto first = std::make_unique<Engine>();
    auto second = std::make_unique<Engine>();
    EXPECT_EQ(&Engine::current(), second.get());
    first.reset();  // the older one goes first
    ASSERT_TRUE(Engine::exists());
    EXPECT_EQ(&Engine::current(), second.get());
    second.reset();
    EXPECT_FALSE(Engine::exists());
}

TEST(Engine, ReplacingAnEngineMakesTheNewOneCurrentWithFreshServices) {
    auto engine = std::make_unique<Engine>();
    Engine::current().service<Counter>().value = 5;
    // The new engine is built before the assignment destroys the old one, so both are briefly
    // alive. Destroying the older one must not clear or change the current engine.
    engine = std::make_unique<Engine>();
    ASSERT_TRUE(Engine::exists());
    EXPECT_EQ(&Engine::current(), engine.get());
    EXPECT_EQ(Engine::current().service<Counter>().value, 0);
    engine.reset();
    EXPECT_FALSE(Engine::exists());
}

TEST(Engine, NestedEngineRestoresTheOuterOne) {
    Engine outer;
    {
        Engine inner;
        EXPECT_EQ(&Engine::current(), &inner);
    }
    EXPECT_EQ(&Engine::current(), &outer);
}

TEST(EngineFramePollers, PollerAddedByAPollerStartsNextFrame) {
    platform::Engine engine;
    int inner = 0;
    bool added = false;
    engine.addFramePoller([&] {
        // Lets the inner poller be added only once; otherwise each step would add another and the
        // count of 1 would not hold.
        if (added) return;
        added = true;
        engine.addFramePoller([&] { ++inner; });
    });
    engine.step();
    EXPECT_EQ(inner, 0);
    engine.step();
    EXPECT_EQ(inner, 1);
}

TEST(EngineWorkTime, AStepReportsItsWorkWithoutThePacingSleep) {
    platform::EngineConfig config;
    config.frameDelta = 0.5f;
    Engine engine(std::move(config));
    bool working = false;
    engine.addFramePoller([&] {
        if (working) std::this_thread::sleep_for(std::chrono::milliseconds(30));
    });
    engine.setPacing([] { return true; });  // as if a request were always in flight
    engine.step();

    // Paced: the step waits out most of the 0.5 s frame, and that wait is not work.
    double started = platform::wallSeconds();
    engine.step();
    double elapsed = platform::wallSeconds() - started;
    // Confirms that the step really waited before its work time is judged. With about 0.5 s
    // elapsed, the reported work must then stay below about 0.2 s.
    ASSERT_GE(elapsed, 0.4);
    EXPECT_GE(engine.lastStepWorkSeconds(), 0.0);
    EXPECT_LT(engine.lastStepWorkSeconds(), elapsed - 0.3);

    // Unpaced: what a poller spends is work.
    engine.setPacing([] { return false; });
    working = true;
    started = platform::wallSeconds();
    engine.step();
    elapsed = platform::wallSeconds() - started;
    // sleep_for never sleeps for less than it is asked, so 30 ms is a firm lower bound. The wall
    // time around the whole step is the upper one.
    EXPECT_GE(engine.lastStepWorkSeconds(), 0.03);
    EXPECT_LE(engine.lastStepWorkSeconds(), elapsed);
}
