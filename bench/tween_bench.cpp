// 10,000 running tweens stepped once per frame: our Mover components in one engine (the whole
// frame, and the bare tween step without the engine's passes) side by side with tweeny
// stepping 10,000 three-value tweens by the same delta along the same curve. Reports the time
// per tween step, the ratios, and the heap allocations per frame once the tweens run.

#include <benchmark/benchmark.h>
#include <tweeny/tweeny.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <glm/vec3.hpp>

#include "tests/support/counting_allocator.hpp"
#include "platform/engine/engine.hpp"
#include "platform/scene/scene_object.hpp"
#include "toolkit/interpolation/interpolation.hpp"
#include "toolkit/tween/mover.hpp"

namespace {

constexpr int kTweens = 10000;
constexpr float kFrameDelta = 1.0f / 60.0f;  // seconds
// Long enough that no tween arrives during a run (216,000 frames).
constexpr float kDuration = 3600.0f;  // seconds
// tweeny counts durations in 16-bit units; the progress step below makes the unit moot.
constexpr std::uint16_t kTweenyDuration = 60000;

enum Curve { kLinear = 0, kSine = 1 };

const toolkit::InterpolationMain& ourCurve(std::int64_t curve) {
    if (curve == kSine) return toolkit::Interpolation::sine;
    return toolkit::Interpolation::linear;
}

glm::vec3 startOf(int i) { return {static_cast<float>(i) * 0.01f, -static_cast<float>(i) * 0.02f, 5}; }
glm::vec3 targetOf(int i) { return {100.0f - static_cast<float>(i), static_cast<float>(i), -3}; }

void reportAllocations(benchmark::State& state, std::size_t before) {
    const std::size_t made = testsupport::allocationCount() - before;
    state.counters["allocs_per_frame"] = static_cast<double>(made) / static_cast<double>(state.iterations());
    state.counters["per_tween"] = benchmark::Counter(
        kTweens, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Exposes the frame step so it can run without the engine's loop around it.
class BareMover : public toolkit::Mover {
public:
    using toolkit::Mover::update;
};

template <class M>
std::vector<platform::ObjectRef<M>> addMovers(std::int64_t curve) {
    std::vector<platform::ObjectRef<M>> movers;
    movers.reserve(kTweens);
    for (int i = 0; i < kTweens; ++i) {
        auto& obj = platform::SceneObject::create("tweened");
        obj.transform().setPosition(startOf(i));
        M& mover = obj.template addComponent<M>();
        const glm::vec3 to = targetOf(i);
        mover.move(to.x, to.y, to.z, kDuration, toolkit::Callback{}, ourCurve(curve));
        movers.emplace_back(&mover);
    }
    return movers;
}

template <class M>
bool allRunning(const std::vector<platform::ObjectRef<M>>& movers) {
    for (const auto& m : movers) {
        if (!m) return false;
    }
    return true;
}

platform::EngineConfig benchEngine() {
    platform::EngineConfig config;
    config.frameDelta = kFrameDelta;
    return config;
}

// The whole frame: engine.step() over 10,000 scene objects, each with a Mover.
void engineFrame(benchmark::State& state, std::int64_t curve) {
    platform::Engine engine(benchEngine());
    const auto movers = addMovers<toolkit::Mover>(curve);
    engine.step();  // first frame: start() of every component
    const std::size_t before = testsupport::allocationCount();
    for (auto _ : state) engine.step();
    reportAllocations(state, before);
    if (!allRunning(movers)) state.SkipWithError("a tween arrived during the run");
}

// The tween work alone: each Mover's frame step called directly.
void bareStep(benchmark::State& state, std::int64_t curve) {
    platform::Engine engine(benchEngine());
    const auto refs = addMovers<BareMover>(curve);
    engine.step();  // sets the frame delta the movers read
    std::vector<BareMover*> movers;
    movers.reserve(refs.size());
    for (const auto& r : refs) movers.push_back(r.get());
    const std::size_t before = testsupport::allocationCount();
    for (auto _ : state) {
        for (BareMover* m : movers) m->update();
        benchmark::ClobberMemory();
    }
    reportAllocations(state, before);
    if (!allRunning(refs)) state.SkipWithError("a tween arrived during the run");
}

using TweenyTween = tweeny::tween<float, float, float>;

template <class Easing>
std::vector<TweenyTween> makeTweeny(Easing easing) {
    std::vector<TweenyTween> tweens;
    tweens.reserve(kTweens);
    for (int i = 0; i < kTweens; ++i) {
        const glm::vec3 from = startOf(i);
        const glm::vec3 to = targetOf(i);
        tweens.push_back(
            tweeny::from(from.x, from.y, from.z).to(to.x, to.y, to.z).during(kTweenyDuration).via(easing));
    }
    return tweens;
}

// tweeny stepping by the same progress per frame, writing each result out as a mover does.
void tweenyStep(benchmark::State& state, std::int64_t curve) {
    std::vector<TweenyTween> tweens =
        curve == kSine ? makeTweeny(tweeny::easing::sinusoidalInOut) : makeTweeny(tweeny::easing::linear);
    std::vector<glm::vec3> positions(kTweens);
    const float progressPerFrame = kFrameDelta / kDuration;
    const std::size_t before = testsupport::allocationCount();
    for (auto _ : state) {
        for (std::size_t i = 0; i < tweens.size(); ++i) {
            const auto& [x, y, z] = tweens[i].step(progressPerFrame);
            positions[i] = {x, y, z};
        }
        benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(positions.data());
    reportAllocations(state, before);
    if (tweens.front().progress() >= 1.0f) state.SkipWithError("a tween arrived during the run");
}

const char* curveName(std::int64_t curve) { return curve == kSine ? "sine" : "linear"; }

// Console output plus, at the end, our time per tween step over tweeny's for each curve.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        // With repetitions the median stands for the benchmark; else its single run does.
        for (const Run& run : runs) {
            if (run.error_occurred) continue;
            const std::string& name = run.run_name.function_name;
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (median) _medians.insert(name);
            if (median || (run.run_type == Run::RT_Iteration && !_medians.count(name))) {
                _perFrame[name] = run.GetAdjustedRealTime();  // all in microseconds
            }
        }
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        std::printf("\nTime per tween step in ns; ours over tweeny's (below 1: ours is faster)\n");
        for (const char* curve : {"linear", "sine"}) {
            const auto tweeny = _perFrame.find(std::string("tweeny/") + curve);
            if (tweeny == _perFrame.end()) continue;
            const double tweenyNs = tweeny->second * 1000.0 / kTweens;
            std::printf("  %-7s tweeny %6.2f", curve, tweenyNs);
            for (const char* ours : {"engine_frame", "bare_step"}) {
                const auto it = _perFrame.find(std::string(ours) + "/" + curve);
                if (it == _perFrame.end()) continue;
                const double ns = it->second * 1000.0 / kTweens;
                std::printf("   %s %6.2f (ratio %.2f)", ours, ns, ns / tweenyNs);
            }
            std::printf("\n");
        }
    }

private:
    std::map<std::string, double> _perFrame;
    std::set<std::string> _medians;
};

}  // namespace

int main(int argc, char** argv) {
    for (std::int64_t curve : {kLinear, kSine}) {
        const std::string suffix = std::string("/") + curveName(curve);
        benchmark::RegisterBenchmark(("engine_frame" + suffix).c_str(), engineFrame, curve)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(("bare_step" + suffix).c_str(), bareStep, curve)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(("tweeny" + suffix).c_str(), tweenyStep, curve)
            ->Unit(benchmark::kMicrosecond);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
