#include "platform/engine/engine.hpp"

#include <gtest/gtest.h>

#include <memory>

using platform::Engine;

namespace {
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
        if (added) return;
        added = true;
        engine.addFramePoller([&] { ++inner; });
    });
    engine.step();
    EXPECT_EQ(inner, 0);
    engine.step();
    EXPECT_EQ(inner, 1);
}
