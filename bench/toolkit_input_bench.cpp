// Cost and heap use of a steady frame with the toolkit's pointer components busy: a Clicker
// whose object is pressed, long-press dragged and released over and over, a Gesture sliding,
// a DragMover and a DraggerSurface following the pointer, and a UIClick element on a canvas.
// Side by side with the same scene and input without the toolkit components, in one run.

#include <benchmark/benchmark.h>

#include <cstddef>

#include "tests/support/counting_allocator.hpp"
#include "platform/engine/engine.hpp"
#include "platform/input/input.hpp"
#include "platform/physics/box_collider.hpp"
#include "platform/render/camera.hpp"
#include "platform/scene/scene_object.hpp"
#include "platform/ui/canvas.hpp"
#include "platform/ui/image.hpp"
#include "platform/ui/rect_transform.hpp"
#include "toolkit/drag/drag_mover.hpp"
#include "toolkit/drag/dragger_surface.hpp"
#include "toolkit/input/clicker.hpp"
#include "toolkit/input/gesture.hpp"
#include "toolkit/input/ui_click.hpp"

namespace {

using platform::SceneObject;

struct Counts {
    long drags = 0;
    long slides = 0;
};

void buildScene(bool withToolkit, Counts& counts) {
    SceneObject& eye = SceneObject::create("Main Camera");
    eye.setTag("MainCamera");
    eye.transform().setPosition({0.0f, 0.0f, -10.0f});
    eye.addComponent<platform::Camera>();
    SceneObject& target = SceneObject::create("target");
    target.addComponent<platform::BoxCollider>(glm::vec3(2.0f));
    SceneObject& ground = SceneObject::create("ground");
    ground.transform().setPosition({0.0f, 0.0f, 5.0f});
    ground.addComponent<platform::BoxCollider>(glm::vec3(20.0f, 20.0f, 1.0f));
    SceneObject& canvas = SceneObject::create("canvas");
    canvas.addComponent<platform::Canvas>();
    SceneObject& element = SceneObject::create("element");
    element.transform().setParent(&canvas.transform());
    element.transform().setPosition({100.0f, 100.0f, 0.0f});
    element.addComponent<platform::Image>().rectTransform().setSize({80.0f, 80.0f});
    SceneObject& moved = SceneObject::create("moved");
    SceneObject& placed = SceneObject::create("placed");
    if (!withToolkit) return;

    toolkit::Clicker::setOnClick(target, [] {});
    toolkit::Clicker::setOnDragStarted(target, [](SceneObject&) {});
    toolkit::Clicker::setOnDragging(target, [&counts](SceneObject&, float, float) { ++counts.drags; });
    toolkit::Clicker::setOnDragEnd(target, [](SceneObject&) {});
    toolkit::Gesture& gesture = toolkit::Gesture::addGesture(SceneObject::create("gesture"));
    gesture.setOnSliding([&counts](float, float) { ++counts.slides; });
    gesture.setOnSlideFinish([](float, float) {});
    gesture.setOnZooming([](float, float) {});
    toolkit::DragMover::DragObject(
        moved, 1.0f, 1.0f, 0.0f, [] {}, [] {});
    toolkit::DragMover::LimitPositions(moved, 5.0f, -5.0f, 5.0f, -5.0f, 0.0f, 0.0f);
    toolkit::DraggerSurface::DragObject(placed, 0.2f, 0.0f, 0.1f, true, [] {});
    toolkit::UIClick::setDragEnabled(element, true);
}

void runFrames(benchmark::State& state, bool withToolkit) {
    platform::Engine engine;
    Counts counts;
    buildScene(withToolkit, counts);
    platform::ScriptedInput& script = platform::Input::scripted();
    // One cycle: press, hold and move for 40 frames, release, rest. Even cycles press the
    // target (a drag from frame 13 on, past 200 ms), odd ones the empty sky (a slide).
    auto drive = [&script](long frame) {
        const int phase = static_cast<int>(frame % 48);
        const float y = (frame / 48) % 2 == 0 ? 960.0f : 300.0f;
        const float x = 540.0f + static_cast<float>(phase);
        if (phase == 0) script.press({540.0f, y});
        if (phase > 0 && phase < 40) script.move({x, y});
        if (phase == 40) script.release({x, y});
    };
    long frame = 0;
    for (; frame < 240; ++frame) {  // warm: buffers sized, first-use work done
        drive(frame);
        engine.step();
    }
    const std::size_t before = testsupport::allocationCount();
    long measured = 0;
    for (auto _ : state) {
        drive(frame++);
        engine.step();
        ++measured;
    }
    state.counters["allocs_per_frame"] = benchmark::Counter(
        static_cast<double>(testsupport::allocationCount() - before) / static_cast<double>(measured));
    if (withToolkit) {
        state.counters["drag_reports"] = static_cast<double>(counts.drags);
        state.counters["slide_reports"] = static_cast<double>(counts.slides);
    }
}

void BM_FrameWithoutToolkitInput(benchmark::State& state) { runFrames(state, false); }
void BM_FrameWithToolkitInput(benchmark::State& state) { runFrames(state, true); }

}  // namespace

BENCHMARK(BM_FrameWithoutToolkitInput);
BENCHMARK(BM_FrameWithToolkitInput);
BENCHMARK_MAIN();
