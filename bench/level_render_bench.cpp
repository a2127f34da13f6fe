// A level of the game played and drawn as a phone shows it: a hidden
// 1080 x 1920 window on a virtual display (a private Xvfb, so the software
// rasteriser, llvmpipe), every iteration one engine step, the full frame drawn
// by the OpenGL renderer and presented. Quoted: the frame's p50 and p99 in
// milliseconds and the frames per second they allow, heap allocations per
// frame, and the same figures for a frame that only clears and presents in
// the same window, as the ratio to compare against; and the level drawn
// without the haze and the ground's pattern, for what they cost.
//
//   build/release/bench/level_render_bench [--benchmark_repetitions=3]
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

// GCC cannot see that the counting operator new and its delete are one pair.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#include "tests/support/counting_allocator.hpp"
#include "game/level_flow.hpp"
#include "game/player_controller.hpp"
#include "game/scenes/game_scenes.hpp"
#include "game/scenes/level_design.hpp"
#include "game/scenes/level_scene.hpp"
#include "platform/backend/desktop/window.hpp"
#include "platform/core/console.hpp"
#include "platform/engine/engine.hpp"
#include "platform/prefs/prefs.hpp"
#include "platform/render/gl/gl_functions.hpp"
#include "platform/render/gl/gl_renderer.hpp"
#include "platform/scene/scene_object.hpp"
#include "tests/support/test_display.hpp"

namespace {

constexpr int kWidth = 1080;
constexpr int kHeight = 1920;
constexpr int kSettleFrames = 60;    // the first frames upload the level's meshes and texts
constexpr int kAftermathFrames = 3;  // after an event: the work it started has begun

struct Times {
    std::vector<double> ms;
    double percentile(double p) {
        std::sort(ms.begin(), ms.end());
        return ms.empty() ? 0.0 : ms[std::min(ms.size() - 1, static_cast<std::size_t>(p * ms.size()))];
    }
};

void quote(benchmark::State& state, Times& times, std::size_t allocations, long frames) {
    const double p50 = times.percentile(0.5);
    const double p99 = times.percentile(0.99);
    state.counters["p50_ms"] = p50;
    state.counters["p99_ms"] = p99;
    state.counters["fps_at_p50"] = p50 > 0.0 ? 1000.0 / p50 : 0.0;
    state.counters["allocs_per_steady_frame"] =
        static_cast<double>(allocations) / static_cast<double>(frames);
}

std::unique_ptr<platform::Window> openWindow(platform::ConsoleCapture& console) {
    platform::WindowSettings settings;
    settings.hidden = true;
    settings.width = kWidth;
    settings.height = kHeight;
    auto window = platform::Window::open(settings);
    if (!window) std::fprintf(stderr, "no window: %s\n", console.joined().c_str());
    return window;
}

// The level falling on, drawn and presented each frame. The level restarts
// before its fall ends, so every measured frame is a frame of the fall.
void BM_LevelRenderedFrame(benchmark::State& state) {
    if (const std::string& why = testsupport::Display::ensure(); !why.empty()) {
        state.SkipWithError(why.c_str());
        return;
    }
    platform::ConsoleCapture console;
    platform::Engine engine;
    skydive::registerGameScenes(engine, {});
    auto window = openWindow(console);
    platform::GlRendererSettings look;
    if (state.range(0) == 0) {  // the plain world: no haze, no ground pattern
        look.fogDistance = 0.0f;
        look.groundPattern = 0.0f;
    }
    auto renderer = window ? platform::GlRenderer::create(look) : nullptr;
    if (!renderer) {
        state.SkipWithError("no OpenGL renderer");
        return;
    }
    window->applyScreenSettings();
    platform::Prefs::setInt(skydive::kCurrentLevelKey, skydive::kFirstLevel);
    engine.loadFirstScene(skydive::kFirstLevel);
    auto frame = [&] {
        engine.step();
        renderer->render(window->renderSize(), window->drawableSize());
        window->swapBuffers();
    };
    for (int i = 0; i < kSettleFrames; ++i) frame();
    Times times;
    times.ms.reserve(1 << 16);
    std::size_t steadyAllocations = 0;
    std::size_t eventAllocations = 0;
    long frames = 0;
    long events = 0;
    int aftermath = 0;
    for (auto _ : state) {
        const platform::SceneObject* object = platform::SceneObject::find(skydive::kSkydiverName);
        const auto* diver = object ? object->getComponent<skydive::PlayerController>() : nullptr;
        if (!diver || diver->transform().position().y < skydive::kGroundZoneTop + 20.0f) {
            state.PauseTiming();
            engine.loadFirstScene(skydive::kFirstLevel);
            for (int i = 0; i < kSettleFrames; ++i) frame();
            state.ResumeTiming();
            continue;
        }
        const std::int32_t counter = diver->counter;
        const std::size_t objects = engine.world().objects().size();
        const std::size_t before = testsupport::allocationCount();
        const auto start = std::chrono::steady_clock::now();
        frame();
        platform::gl::Finish();
        const auto end = std::chrono::steady_clock::now();
        const std::size_t made = testsupport::allocationCount() - before;
        // A pickup or a hit makes what it needs (its timer, the pop up's text
        // drawn the first time) in its frame and the few after it.
        const bool happened = diver->counter != counter || engine.world().objects().size() != objects;
        aftermath = happened ? kAftermathFrames : std::max(0, aftermath - 1);
        const bool event = happened || aftermath > 0;
        (event ? eventAllocations : steadyAllocations) += made;
        events += event ? 1 : 0;
        if (times.ms.size() < times.ms.capacity())
            times.ms.push_back(std::chrono::duration<double, std::milli>(end - start).count());
        ++frames;
    }
    quote(state, times, steadyAllocations, std::max(1L, frames - events));
    state.counters["event_frames"] = static_cast<double>(events);
    state.counters["allocs_per_event_frame"] =
        static_cast<double>(eventAllocations) / static_cast<double>(std::max(1L, events));
}

// The same window, cleared and presented: what any frame costs at this size.
void BM_ClearedFrame(benchmark::State& state) {
    if (const std::string& why = testsupport::Display::ensure(); !why.empty()) {
        state.SkipWithError(why.c_str());
        return;
    }
    platform::ConsoleCapture console;
    platform::Engine engine;
    auto window = openWindow(console);
    if (!window) {
        state.SkipWithError("no window");
        return;
    }
    window->applyScreenSettings();
    Times times;
    times.ms.reserve(1 << 16);
    std::size_t allocations = 0;
    long frames = 0;
    for (auto _ : state) {
        const std::size_t before = testsupport::allocationCount();
        const auto start = std::chrono::steady_clock::now();
        platform::gl::ClearColor(0.5f, 0.7f, 0.9f, 1.0f);
        platform::gl::Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        window->swapBuffers();
        platform::gl::Finish();
        const auto end = std::chrono::steady_clock::now();
        allocations += testsupport::allocationCount() - before;
        if (times.ms.size() < times.ms.capacity())
            times.ms.push_back(std::chrono::duration<double, std::milli>(end - start).count());
        ++frames;
    }
    quote(state, times, allocations, frames > 0 ? frames : 1);
}

}  // namespace

BENCHMARK(BM_ClearedFrame)->Unit(benchmark::kMillisecond)->MinTime(3.0);
// 1: the world as the game draws it; 0: without haze and ground pattern.
BENCHMARK(BM_LevelRenderedFrame)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->MinTime(5.0);
BENCHMARK_MAIN();
