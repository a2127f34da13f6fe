// Cost and heap use of a steady frame with the engine's media services busy
// (pointer input with UI clicks, a canvas of images, an animator, particles,
// a looping sound), next to a bare engine frame in the same run.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "platform/assets/sound_player.hpp"
#include "platform/engine/engine.hpp"
#include "platform/input/input.hpp"
#include "platform/render/animator.hpp"
#include "platform/render/camera.hpp"
#include "platform/render/mesh_renderer.hpp"
#include "platform/render/particle_effect.hpp"
#include "platform/scene/scene_object.hpp"
#include "platform/ui/button.hpp"
#include "platform/ui/canvas.hpp"
#include "platform/ui/canvas_group.hpp"
#include "platform/ui/image.hpp"
#include "platform/ui/rect_transform.hpp"
#include "tests/support/counting_allocator.hpp"

namespace {

using namespace platform;

// Objects are made through static calls, so the caller must have constructed an Engine first. The
// button's handler keeps a reference to clicks, which has to outlive the frames that are stepped.
void buildMediaScene(int& clicks) {
    auto& cam = SceneObject::create("camera");
    cam.setTag("MainCamera");
    cam.addComponent<Camera>();
    auto& canvas = SceneObject::create("canvas");
    canvas.addComponent<Canvas>();
    canvas.addComponent<CanvasGroup>().alpha = 0.9f;
    for (int i = 0; i < 20; ++i) {
        auto& img = SceneObject::create("image");
        img.transform().setParent(&canvas.transform());
        // The steps of 54 put the images at x = 0, 54, up to 1026; at 50 wide they leave a gap of
        // 4 and do not overlap.
        img.transform().setPosition({54.0f * static_cast<float>(i), 100.0f, 0.0f});
        img.addComponent<Image>().rectTransform().setSize({50, 50});
    }
    auto& button = SceneObject::create("button");
    button.transform().setParent(&canvas.transform());
    // This is the point where runFrames presses. Move one without the other and the click path may
    // drop out of the measurement.
    button.transform().setPosition({540, 960, 0});
    button.addComponent<Image>().rectTransform().setSize({300, 100});
    button.addComponent<Button>().onClick().add([&clicks] { ++clicks; });

    auto& body = SceneObject::create("body");
    auto& arm = SceneObject::create("arm");
    arm.transform().setParent(&body.transform());
    body.addComponent<MeshRenderer>(PrimitiveType::Capsule).material().color = {1, 0, 0, 1};
    auto& anim = body.addComponent<Animator>();
    // The track finds its target by name, so "arm" has to match the child created above.
    anim.addState("SkyDive_Flying", 1.0f)
        .tracks.push_back({"arm", {{0.0f, {}, {}, {1, 1, 1}}, {1.0f, {0, 1, 0}, {0, 0, 45}, {1, 1, 1}}}});
    ParticleSettings wind;
    wind.emissionRate = 200.0f;
    SceneObject::create("wind").addComponent<ParticleEffect>(wind, 256);
    // 44100 samples at 44100 Hz make one second of mono sound, looped so that it is still playing
    // after the two seconds of warm-up.
    std::vector<std::int16_t> samples(44100, 300);
    SceneObject::create("speaker")
        .addComponent<SoundPlayer>(AudioClip::fromSamples("loop", 44100, 1, samples), 0.5f, true)
        .play();
}

void runFrames(benchmark::State& state, bool media) {
    Engine engine;
    int clicks = 0;
    if (media) buildMediaScene(clicks);
    ScriptedInput& script = Input::scripted();
    engine.stepFrames(120);  // warm: buffers sized, first-use work done
    long frames = 0;
    // Read after the warm-up, so building the scene and first-use allocations stay out of the
    // result.
    const std::size_t before = testsupport::allocationCount();
    for (auto _ : state) {
        if (media) {
            // A click cycle lasts 30 frames: press on frame 0, nine small moves, release on frame
            // 10 where the last move ended (549), then 19 frames of rest. Input is queued before
            // the step that should see it.
            const int phase = static_cast<int>(frames % 30);
            if (phase == 0) script.press({540, 960});
            if (phase > 0 && phase < 10) script.move({540.0f + static_cast<float>(phase), 960.0f});
            if (phase == 10) script.release({549, 960});
        }
        engine.step();
        ++frames;
    }
    state.counters["allocs_per_frame"] = benchmark::Counter(
        static_cast<double>(testsupport::allocationCount() - before) / static_cast<double>(frames));
    // Proof that the input reached the button: expect about one click per 30 frames, so 3000
    // frames give about 100.
    if (media) state.counters["clicks"] = clicks;
}

void BM_BareFrame(benchmark::State& state) { runFrames(state, false); }
void BM_MediaFrame(benchmark::State& state) { runFrames(state, true); }

}  // namespace

BENCHMARK(BM_BareFrame);
BENCHMARK(BM_MediaFrame);
BENCHMARK_MAIN();
