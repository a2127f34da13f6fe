// A level of the game stepped headless frame by frame, as the simulator runs
// it: the skydiver steered by the autopilot, the follow camera, the props, the
// animator and effects, the toolkit's timers and the client's routines (the
// connectivity watcher and the hub, offline here, waiting for a connection).
// Quoted: the cost of a steady frame next to an empty engine's frame, heap
// allocations per steady frame (the goal is none), and how many times faster
// than real time the simulator plays a minute of the game.
#include <benchmark/benchmark.h>

#include <memory>

// GCC cannot see that the counting operator new and its delete are one pair.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#include "tests/support/counting_allocator.hpp"
#include "tests/game/event_frames.hpp"
#include "game/autopilot.hpp"
#include "game/launch/launch_options.hpp"
#include "game/level_flow.hpp"
#include "game/player_controller.hpp"
#include "game/scenes/level_scene.hpp"
#include "game/session.hpp"
#include "platform/core/console.hpp"
#include "platform/scene/scene_object.hpp"
#include "platform/time/clock.hpp"
#include "toolkit/timer/timer.hpp"

namespace {

constexpr double kFrameSeconds = 1.0 / 60.0;

skydive::LaunchOptions offlineOptions() {
    skydive::LaunchOptions options;
    options.headless = true;
    options.offline = true;  // the client waits for a connection: its routines poll, nothing is sent
    options.autopilot = true;
    return options;
}

void BM_EmptyEngineFrame(benchmark::State& state) {
    platform::Engine engine;
    engine.stepFrames(120);
    const std::size_t before = testsupport::allocationCount();
    long frames = 0;
    for (auto _ : state) {
        engine.step();
        ++frames;
    }
    state.counters["allocs_per_frame"] =
        static_cast<double>(testsupport::allocationCount() - before) / static_cast<double>(frames);
}

// One frame per iteration of the game played on by the autopilot, level after
// level: falls, glides, landings. A frame with an event (see EventFrames) makes
// what the event needs (timers, the camera's tweens, the new scene); every other
// frame is a steady one. A repeating toolkit timer ticks in every level.
void BM_LevelFrame(benchmark::State& state) {
    platform::ConsoleCapture quiet;
    skydive::GameSession session(offlineOptions());
    platform::Engine& engine = session.engine();
    while (engine.scenes().activeSceneIndex() != 1) session.step();  // the boot scene hands over
    for (int i = 0; i < testsupport::EventFrames::kSettleFrames; ++i) session.step();
    testsupport::EventFrames watch(engine);
    int ticks = 0;
    std::size_t steadyAllocations = 0;
    std::size_t eventAllocations = 0;
    long frames = 0;
    long events = 0;
    for (auto _ : state) {
        watch.before();
        const std::size_t before = testsupport::allocationCount();
        session.step();
        const std::size_t made = testsupport::allocationCount() - before;
        ++frames;
        const bool event = watch.after();
        if (watch.settled()) {  // the load has settled: the level's own timer starts
            toolkit::Timer::startTimer(*platform::SceneObject::find(skydive::kLevelName), 0.25f, 0.25f,
                                       [&ticks] { ++ticks; });
        }
        (event ? eventAllocations : steadyAllocations) += made;
        events += event ? 1 : 0;
    }
    state.counters["allocs_per_steady_frame"] =
        static_cast<double>(steadyAllocations) / static_cast<double>(frames - events);
    state.counters["event_frames"] = static_cast<double>(events);
    state.counters["allocs_per_event_frame"] =
        static_cast<double>(eventAllocations) / static_cast<double>(events > 0 ? events : 1);
    state.counters["x_real_time"] =
        benchmark::Counter(static_cast<double>(frames) * kFrameSeconds, benchmark::Counter::kIsRate);
    state.counters["levels"] = skydive::levelRecord().completed;
    state.counters["timer_ticks"] = ticks;
}

// A whole minute of the game per iteration: boot, two falls, landings, level loads.
void BM_HeadlessMinute(benchmark::State& state) {
    platform::ConsoleCapture quiet;
    double simulated = 0.0;
    int levels = 0;
    for (auto _ : state) {
        skydive::LaunchOptions options = offlineOptions();
        options.seconds = 60.0;
        skydive::GameSession session(options);
        while (session.step()) {}
        session.finish();
        simulated += session.engine().clock().monotonicSeconds();
        levels += skydive::levelRecord().completed;
    }
    state.counters["x_real_time"] = benchmark::Counter(simulated, benchmark::Counter::kIsRate);
    state.counters["levels_per_minute"] =
        static_cast<double>(levels) / static_cast<double>(state.iterations());
}

}  // namespace

BENCHMARK(BM_EmptyEngineFrame);
BENCHMARK(BM_LevelFrame);
BENCHMARK(BM_HeadlessMinute)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_MAIN();
