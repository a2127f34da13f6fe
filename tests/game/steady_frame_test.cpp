// A steady frame of the game, with the client's routines running offline beside it, makes
// no heap allocation: what a level needs is made when it loads or when something happens.
#include <gtest/gtest.h>

#include <cstddef>

// GCC cannot see that the counting operator new and its delete are one pair.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#include "game/level_flow.hpp"
#include "game/session.hpp"
#include "platform/core/console.hpp"
#include "tests/support/counting_allocator.hpp"
#include "tests/game/event_frames.hpp"

namespace {

TEST(SteadyFrame, AllocatesNothingOverThreeLevels) {
    platform::ConsoleCapture quiet;
    skydive::LaunchOptions options;
    options.headless = true;
    options.offline = true;
    options.autopilot = true;
    skydive::GameSession session(options);
    platform::Engine& engine = session.engine();
    while (engine.scenes().activeSceneIndex() != 1) session.step();
    testsupport::EventFrames watch(engine);
    long steadyFrames = 0;
    std::size_t steadyAllocations = 0;
    const int levelsAtStart = skydive::levelRecord().completed;
    for (long frame = 0; frame < 20000 && skydive::levelRecord().completed < levelsAtStart + 3; ++frame) {
        watch.before();
        const std::size_t before = testsupport::allocationCount();
        session.step();
        const std::size_t made = testsupport::allocationCount() - before;
        if (!watch.after()) {
            ++steadyFrames;
            steadyAllocations += made;
            EXPECT_EQ(made, 0u) << "steady frame " << frame << " allocated";
        }
    }
    ASSERT_EQ(skydive::levelRecord().completed, levelsAtStart + 3) << "the autopilot finishes three levels";
    EXPECT_GT(steadyFrames, 1000) << "most of a level is steady falling";
    EXPECT_EQ(steadyAllocations, 0u);
}

}  // namespace
