#pragma once
// Measures the frame rate the device really achieves: a number of one-frame
// readings (1 / unscaled frame delta) taken at a fixed rate in real time,
// readings more than one standard deviation from their mean dropped, and the
// mean of the rest handed to a callback.
//
//   sampler.TakeSample(30, 15, [](float averageFps) { ... });  // about 2 s
//
// One measurement at a time: a second TakeSample while one runs restarts the
// running one from no readings, and only the first callback is ever called.

#include <cmath>
#include <concepts>
#include <cstddef>
#include <functional>
#include <iterator>
#include <limits>
#include <optional>
#include <ranges>
#include <span>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/routines/routine.hpp"
#include "runtime/log/nvx_log.hpp"

namespace NuvixGM {

// The kept elements of a sequence, in input order: those whose selected value
// lies at most k standard deviations from the mean. Nothing is read until the
// first call of begin(); then an array is used as it stands, any other
// sequence is copied into one once.
template <std::ranges::input_range Sequence, class Selector>
class OutlierFilter {
    using Source = std::ranges::views::all_t<Sequence>;
    using Element = std::ranges::range_value_t<Sequence>;
    static constexpr bool kIsArray =
        std::ranges::contiguous_range<Source> && std::ranges::sized_range<Source>;
    using Stored =
        std::conditional_t<kIsArray, std::remove_reference_t<std::ranges::range_reference_t<Source>>,
                           const Element>;

public:
    class iterator {
    public:
        using value_type = std::remove_cv_t<Stored>;
        using difference_type = std::ptrdiff_t;
        using reference = Stored&;

        iterator() = default;
        reference operator*() const { return *_at; }
        Stored* operator->() const { return _at; }
        iterator& operator++() {
            ++_at;
            skip();
            return *this;
        }
        iterator operator++(int) {
            iterator before = *this;
            ++*this;
            return before;
        }
        bool operator==(const iterator& other) const { return _at == other._at; }

    private:
        friend class OutlierFilter;
        iterator(const OutlierFilter* filter, Stored* at) : _filter(filter), _at(at) { skip(); }
        void skip() {
            while (_at != _filter->_end && !_filter->keeps(*_at)) ++_at;
        }
        const OutlierFilter* _filter = nullptr;
        Stored* _at = nullptr;
    };

    OutlierFilter(Sequence&& sequence, double k, Selector selector)
        : _source(std::views::all(std::forward<Sequence>(sequence))), _k(k), _selector(std::move(selector)) {}
    // Iterators point into the filter (and into its copy of the elements).
    OutlierFilter(const OutlierFilter&) = delete;
    OutlierFilter& operator=(const OutlierFilter&) = delete;
    OutlierFilter(OutlierFilter&&) = default;
    OutlierFilter& operator=(OutlierFilter&&) = default;

    iterator begin() {
        evaluate();
        return iterator(this, _begin);
    }
    iterator end() {
        evaluate();
        return iterator(this, _end);
    }

private:
    void evaluate() {
        if (_evaluated) return;
        _evaluated = true;
        if constexpr (kIsArray) {
            _begin = std::ranges::data(_source);
            _end = _begin + std::ranges::size(_source);
        } else {
            for (auto&& element : _source) _copy.push_back(element);
            _begin = _copy.data();
            _end = _begin + _copy.size();
        }
        const std::size_t count = static_cast<std::size_t>(_end - _begin);
        if (count == 0) return;
        double sum = 0.0;
        for (Stored* at = _begin; at != _end; ++at) sum += static_cast<double>(std::invoke(_selector, *at));
        _mean = sum / static_cast<double>(count);
        double squares = 0.0;
        for (Stored* at = _begin; at != _end; ++at) {
            const double difference = static_cast<double>(std::invoke(_selector, *at)) - _mean;
            squares += difference * difference;
        }
        _delta = std::sqrt(squares / static_cast<double>(count)) * _k;
    }
    bool keeps(const Element& element) const {
        // Inclusive: an element exactly delta away stays.
        return std::fabs(static_cast<double>(std::invoke(_selector, element)) - _mean) <= _delta;
    }

    Source _source;
    double _k;
    Selector _selector;
    bool _evaluated = false;
    std::vector<Element> _copy;
    Stored* _begin = nullptr;
    Stored* _end = nullptr;
    double _mean = 0.0;
    double _delta = 0.0;
};

class NvxGmFpsSampler {
public:
    using Callback = std::function<void(float averageFps)>;

    // Clears the readings and starts the measuring routine (keyed by its kind,
    // never overriding). A count or rate below 1 is refused with an error:
    // a measurement without readings has no mean and would hold the routine's
    // key for the rest of the run.
    void TakeSample(int sampleCount, int sampleRate, Callback onComplete);

    // The measuring routine: a reading every 1 / sampleRate seconds of real
    // time until targetSampleCount are in, then the filtered mean.
    platform::Routine FpsSampler(int targetSampleCount, int sampleRate, Callback onComplete);

    // Population standard deviation (divisor N) of the selected values; the
    // sequence is read twice. NaN for an empty sequence, which has no mean.
    template <std::ranges::input_range Sequence, class Selector>
    static double StandardDeviation(Sequence&& sequence, Selector selector);

    // Lazily: the elements whose |value - mean| <= k * standard deviation.
    template <std::ranges::input_range Sequence, class Selector>
    static OutlierFilter<Sequence, Selector> SkipOutliers(Sequence&& sequence, double k, Selector selector) {
        return OutlierFilter<Sequence, Selector>(std::forward<Sequence>(sequence), k, std::move(selector));
    }

    // The readings of the current measurement.
    const std::vector<float>& Snapshots() const { return _snapshots; }

    NuvixLog::NvxLog Log{"NvxGmFpsSampler", NuvixLog::DebugLevels::Info};

private:
    std::vector<float> _snapshots;
};

template <std::ranges::input_range Sequence, class Selector>
double NvxGmFpsSampler::StandardDeviation(Sequence&& sequence, Selector selector) {
    double sum = 0.0;
    std::size_t count = 0;
    for (auto&& element : sequence) {
        sum += static_cast<double>(std::invoke(selector, element));
        ++count;
    }
    if (count == 0) return std::numeric_limits<double>::quiet_NaN();
    const double mean = sum / static_cast<double>(count);
    double squares = 0.0;
    for (auto&& element : sequence) {
        const double difference = static_cast<double>(std::invoke(selector, element)) - mean;
        squares += difference * difference;
    }
    return std::sqrt(squares / static_cast<double>(count));
}

}  // namespace NuvixGM
