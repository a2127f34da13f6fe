// The keyed scheduler against the bare routine host it runs on: cost of a
// frame with N waiting routines, and of a keyed start + stop. The counter
// allocs_per_frame checks that a steady frame does not touch the heap.

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

#include "platform/engine/engine.hpp"
#include "platform/routines/routine_host.hpp"
#include "platform/scene/scene_object.hpp"
#include "runtime/routines/coroutine_controller.hpp"
#include "runtime/routines/coroutine_worker.hpp"

namespace {

std::atomic<long> g_allocations{0};

struct Spinner {
    static platform::Routine forever() {
        SKYDIVE_ROUTINE;
        for (;;) co_yield nullptr;
    }
};

void BM_HostFrame(benchmark::State& state) {
    platform::Engine engine;
    auto& host = platform::SceneObject::create("host").addComponent<platform::RoutineHost>();
    for (int i = 0; i < state.range(0); ++i) host.startRoutine(Spinner::forever());
    engine.stepFrames(2);
    const long before = g_allocations.load();
    for (auto _ : state) engine.step();
    state.counters["allocs_per_frame"] = benchmark::Counter(
        static_cast<double>(g_allocations.load() - before) / static_cast<double>(state.iterations()));
}

void BM_SchedulerFrame(benchmark::State& state) {
    platform::Engine engine;
    for (int i = 0; i < state.range(0); ++i) {
        NuvixCoroutine::CoroutineController::StartCoroutine(Spinner::forever(), "k" + std::to_string(i));
    }
    engine.stepFrames(2);
    const long before = g_allocations.load();
    for (auto _ : state) engine.step();
    state.counters["allocs_per_frame"] = benchmark::Counter(
        static_cast<double>(g_allocations.load() - before) / static_cast<double>(state.iterations()));
}

void BM_HostStartRoutine(benchmark::State& state) {
    platform::Engine engine;
    auto& host = platform::SceneObject::create("host").addComponent<platform::RoutineHost>();
    for (auto _ : state) {
        host.startRoutine(Spinner::forever());
        host.stopAllRoutines();
    }
}

void BM_SchedulerStartStop(benchmark::State& state) {
    platform::Engine engine;
    const std::string key = "gmSendProgress";
    for (auto _ : state) {
        NuvixCoroutine::CoroutineController::StartCoroutine(Spinner::forever(), key);
        NuvixCoroutine::CoroutineController::StopCoroutine(key);
        // The stopped wrapper would report next frame; drop it to keep the host small.
        NuvixCoroutine::CoroutineWorker::Instance().stopAllRoutines();
    }
}

}  // namespace

BENCHMARK(BM_HostFrame)->Arg(10)->Arg(100)->Arg(1000);
BENCHMARK(BM_SchedulerFrame)->Arg(10)->Arg(100)->Arg(1000);
BENCHMARK(BM_HostStartRoutine);
BENCHMARK(BM_SchedulerStartStop);
BENCHMARK_MAIN();

// Counting every allocation of the program; the benchmarks read the difference.
// Kept out of line so the compiler does not pair malloc and free across them.
[[gnu::noinline]] void* operator new(std::size_t size) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept { std::free(p); }
