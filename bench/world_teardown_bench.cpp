// World teardown against the object count: destroying a whole world, destroying every
// object in one frame, and ending a root with all the objects as its children. Linear
// teardown keeps the time per object flat from 1,000 to 400,000 objects, but for one step
// where the objects outgrow the processor's cache; main() prints each count's time per
// object as a ratio to the 1,000-object time.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/engine/engine.hpp"
#include "platform/scene/scene_object.hpp"

namespace {

using platform::Component;
using platform::Engine;
using platform::SceneObject;

// Hooks the world must visit, and an onDestroy to run at the end.
class Spinner : public Component {
public:
    int turns = 0;

protected:
    void update() override { ++turns; }
    void onDestroy() override { ++turns; }
};

class Marker : public Component {};

enum class Shape { Flat, UnderOneRoot };

void populate(int count, Shape shape) {
    SceneObject* root = shape == Shape::UnderOneRoot ? &SceneObject::create("root") : nullptr;
    for (int i = 0; i < count; ++i) {
        SceneObject& object = SceneObject::create("object");
        object.addComponent<Spinner>();
        object.addComponent<Marker>();
        if (root) object.transform().setParent(&root->transform(), false);
    }
}

// Seconds per object of each run, by benchmark name and count, for the ratios.
std::map<std::string, std::map<std::int64_t, double>> g_perObject;

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void countObjects(benchmark::State& state) { state.SetItemsProcessed(state.iterations() * state.range(0)); }

// The engine's destructor ends every object and component.
void BM_DestroyWorld(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    for (auto _ : state) {
        auto engine = std::make_unique<Engine>();
        populate(count, Shape::Flat);
        engine->step();
        const auto start = std::chrono::steady_clock::now();
        engine.reset();
        state.SetIterationTime(secondsSince(start));
    }
    countObjects(state);
}

// Every object asked to go during one frame; the frame's flush ends them all.
void BM_DestroyAllInOneFrame(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    for (auto _ : state) {
        Engine engine;
        populate(count, Shape::Flat);
        engine.step();
        std::vector<SceneObject*> objects;
        objects.reserve(engine.world().objects().size());
        for (const auto& o : engine.world().objects()) objects.push_back(o.get());
        const auto start = std::chrono::steady_clock::now();
        for (SceneObject* o : objects) SceneObject::destroy(*o);
        engine.step();
        state.SetIterationTime(secondsSince(start));
    }
    countObjects(state);
}

// One root with every object as its child, destroyed in one frame.
void BM_DestroyRootWithChildren(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    for (auto _ : state) {
        Engine engine;
        populate(count, Shape::UnderOneRoot);
        engine.step();
        SceneObject& root = *engine.world().objects().front();
        const auto start = std::chrono::steady_clock::now();
        SceneObject::destroy(root);
        engine.step();
        state.SetIterationTime(secondsSince(start));
    }
    countObjects(state);
}

#define TEARDOWN_COUNTS \
    ->Arg(1000)->Arg(10000)->Arg(100000)->Arg(400000)->UseManualTime()->Unit(benchmark::kMillisecond)
BENCHMARK(BM_DestroyWorld) TEARDOWN_COUNTS;
BENCHMARK(BM_DestroyAllInOneFrame) TEARDOWN_COUNTS;
BENCHMARK(BM_DestroyRootWithChildren) TEARDOWN_COUNTS;

// Collects each run's time per object as it is reported.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.iterations == 0) continue;
            const std::string name = run.run_name.function_name;
            const std::int64_t count = std::stoll(run.run_name.args);
            const double seconds = run.GetAdjustedRealTime() / 1e3;  // reported in milliseconds
            g_perObject[name][count] = seconds / static_cast<double>(count);
        }
    }
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // Linear teardown keeps the time per object flat: ratios near 1.
    std::printf("\ntime per object against the 1,000-object run (1.0 = linear)\n");
    for (const auto& [name, byCount] : g_perObject) {
        const auto base = byCount.find(1000);
        if (base == byCount.end() || base->second <= 0.0) continue;
        std::printf("%-28s", name.c_str());
        for (const auto& [count, perObject] : byCount) {
            std::printf("  %7lld: %6.2fx", static_cast<long long>(count), perObject / base->second);
        }
        std::printf("\n");
    }
    return 0;
}
