// Easing curves as tweens call them (through the curve interface), side by side with
// tweeny's easing functions on the same progress values.

#include <benchmark/benchmark.h>
#include <tweeny/easing.h>

#include <array>
#include <type_traits>

#include "toolkit/interpolation/interpolation.hpp"

namespace {

constexpr std::size_t kSamples = 1024;

const std::array<float, kSamples>& progressValues() {
    static const std::array<float, kSamples> values = [] {
        std::array<float, kSamples> v{};
        for (std::size_t i = 0; i < kSamples; ++i) {
            v[i] = static_cast<float>(i) / static_cast<float>(kSamples - 1);
        }
        return v;
    }();
    return values;
}

// The curve is picked at run time, as a tween's is, so the call stays virtual.
const toolkit::InterpolationMain* curveAt(int index) {
    const toolkit::InterpolationMain* curves[] = {
        &toolkit::Interpolation::linear,    &toolkit::Interpolation::sine,
        &toolkit::Interpolation::sineIn,    &toolkit::Interpolation::sineOut,
        &toolkit::Interpolation::bounceOut, &toolkit::Interpolation::bounceIn};
    return curves[index];
}

void toolkitCurve(benchmark::State& state) {
    const toolkit::InterpolationMain* curve = curveAt(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        for (float a : progressValues()) {
            benchmark::DoNotOptimize(curve->apply(10.0f, 20.0f, a));
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kSamples));
}

template <typename Easing>
void tweenyCurve(benchmark::State& state) {
    for (auto _ : state) {
        for (float a : progressValues()) {
            benchmark::DoNotOptimize(Easing::run(a, 10.0f, 20.0f));
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kSamples));
}

// tweeny's curves are static members of one class; each has its own type.
#define TWEENY_CURVE(name) std::remove_cv_t<decltype(tweeny::easing::name)>

BENCHMARK(toolkitCurve)->ArgName("linear")->Arg(0);
BENCHMARK(tweenyCurve<TWEENY_CURVE(linear)>)->Name("tweeny/linear");
BENCHMARK(toolkitCurve)->ArgName("sine")->Arg(1);
BENCHMARK(tweenyCurve<TWEENY_CURVE(sinusoidalInOut)>)->Name("tweeny/sinusoidalInOut");
BENCHMARK(toolkitCurve)->ArgName("sineIn")->Arg(2);
BENCHMARK(tweenyCurve<TWEENY_CURVE(sinusoidalIn)>)->Name("tweeny/sinusoidalIn");
BENCHMARK(toolkitCurve)->ArgName("sineOut")->Arg(3);
BENCHMARK(tweenyCurve<TWEENY_CURVE(sinusoidalOut)>)->Name("tweeny/sinusoidalOut");
BENCHMARK(toolkitCurve)->ArgName("bounceOut")->Arg(4);
BENCHMARK(tweenyCurve<TWEENY_CURVE(bounceOut)>)->Name("tweeny/bounceOut");
BENCHMARK(toolkitCurve)->ArgName("bounceIn")->Arg(5);
BENCHMARK(tweenyCurve<TWEENY_CURVE(bounceIn)>)->Name("tweeny/bounceIn");

}  // namespace

BENCHMARK_MAIN();
