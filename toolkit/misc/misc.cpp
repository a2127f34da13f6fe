/*
 * Draws random values, measures time from the start of 2020, and answers small queries on arrays,
 * names and files. The random and clock functions share one process-wide state: a generator and an
 * optional clock override. Every draw advances that generator, so a seeded run repeats only if the
 * same calls follow in the same order.
 */
#include "toolkit/misc/misc.hpp"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <random>
#include <system_error>
#include <unordered_set>

#include "platform/engine/engine.hpp"

namespace toolkit {

namespace {

struct MiscState {
    std::mt19937 random{
        static_cast<std::uint32_t>(std::chrono::high_resolution_clock::now().time_since_epoch().count())};
    // Not owned; null selects the default clock.
    const MiscClock* clock = nullptr;
};

// Built on first use, so it does not depend on the initialisation order of statics in other source
// files.
MiscState& state() {
    static MiscState instance;
    return instance;
}

const SystemMiscClock kSystemClock;
const EngineMiscClock kEngineClock;

// A letterCount of 25 draws offsets 0 to 24, so 'A' + 24 = 'Y' is the last letter; 26 adds 'Z'.
// The length check comes before the cast, which would turn a negative length into a huge size.
std::string randomLetters(int length, int letterCount) {
    std::string text;
    if (length <= 0) {
        return text;
    }
    text.reserve(static_cast<std::size_t>(length));
    for (int i = 0; i < length; ++i) {
        text.push_back(static_cast<char>('A' + Misc::getRandomBetween(0, letterCount - 1)));
    }
    return text;
}

}  // namespace

void Misc::seedRandom(std::uint32_t seed) { state().random.seed(seed); }

int Misc::getRandomBetween(int min, int max) {
    // The distribution requires min <= max. A one-value range also returns here without advancing
    // the generator, which matters for seeded sequences.
    if (max <= min) {
        return min;
    }
    return std::uniform_int_distribution<int>(min, max)(state().random);
}

std::string Misc::generateRandomString(int length) { return randomLetters(length, 25); }

std::string Misc::generateRandomID(int length) { return randomLetters(length, 26); }

std::vector<int> Misc::getRandomNumbers(int min, int max, int howmany) {
    // Widened before subtracting, since the full int range holds 4294967296 values. With max < min
    // the size is 0 or less, so any positive request is refused.
    const std::int64_t rangeSize = static_cast<std::int64_t>(max) - min + 1;
    // Asking for more values than the range holds would draw forever.
    if (howmany <= 0 || howmany > rangeSize) {
        return {};
    }
    std::vector<int> numbers;
    numbers.reserve(static_cast<std::size_t>(howmany));
    // Repeats are drawn again, and results keep draw order. Taking nearly the whole range costs
    // many retries: the last of 10 values needs 10 draws on average.
    std::unordered_set<int> taken;
    while (numbers.size() < static_cast<std::size_t>(howmany)) {
        const int value = getRandomBetween(min, max);
        if (taken.insert(value).second) {
            numbers.push_back(value);
        }
    }
    return numbers;
}

int Misc::getRandomAccordingToWeights(std::span<const int> weights) {
    // 64-bit sums: many large weights must not overflow into a wrong draw.
    std::int64_t total = 0;
    for (int weight : weights) {
        total += std::max(weight, 0);
    }
    if (total <= 0) {
        return 0;
    }
    // For weights {2, 0, 3} the total is 5 and r lies in 0 to 4. The running sums are 2, 2, 5, so
    // r = 1 gives index 0 and r = 2 gives index 2. The strict comparison below keeps a zero weight
    // from being chosen.
    std::uniform_int_distribution<std::int64_t> draw(0, total - 1);
    const std::int64_t r = draw(state().random);
    std::int64_t running = 0;
    for (std::size_t i = 0; i < weights.size(); ++i) {
        running += std::max(weights[i], 0);
        if (running > r) {
            return static_cast<int>(i);
        }
    }
    return 0;
}

bool Misc::isInArray(std::span<const int> array, int value) {
    return std::find(array.begin(), array.end(), value) != array.end();
}

void Misc::setClock(const MiscClock* clock) { state().clock = clock; }

// Chosen anew at each call, so the result can change when an override is set or an engine comes or
// goes.
const MiscClock& Misc::clock() {
    if (const MiscClock* clock = state().clock) {
        return *clock;
    }
    if (platform::Engine::exists()) {
        return kEngineClock;
    }
    return kSystemClock;
}

namespace {

// Subtracts one local time from another, so no zone offset is applied; earlier dates give negative
// values.
std::chrono::milliseconds sinceEpoch2020() {
    using namespace std::chrono;
    constexpr local_days kEpoch{2020y / January / 1};
    return Misc::clock().localNow() - kEpoch;
}

}  // namespace

std::int32_t Misc::getCurrentSecond() {
    // Truncated toward zero; past 2088 the count wraps, as a 32-bit second count must.
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(sinceEpoch2020());
    return static_cast<std::int32_t>(seconds.count());
}

std::int32_t Misc::getCurrentSecondForTimeManager() { return getCurrentSecond(); }

std::int64_t Misc::getCurrentMilliSecond() { return sinceEpoch2020().count(); }

std::int64_t Misc::ElapsedTime() { return clock().millisecondsSinceBoot(); }

std::string Misc::getNameOnly(std::string_view playerName) {
    // Split at every single blank, so two blanks in a row make an empty part.
    std::vector<std::string_view> parts;
    std::size_t begin = 0;
    while (true) {
        const std::size_t blank = playerName.find(' ', begin);
        if (blank == std::string_view::npos) {
            parts.push_back(playerName.substr(begin));
            break;
        }
        parts.push_back(playerName.substr(begin, blank - begin));
        begin = blank + 1;
    }
    // An empty name still yields one empty part, so parts[0] exists. "Ann Lee" has two parts and
    // gives "Ann"; "Ann May Lee" has three and gives "Ann May".
    if (parts.size() < 3) {
        return std::string(parts[0]);
    }
    std::string name(parts[0]);
    name += ' ';
    name += parts[1];
    return name;
}

std::int64_t Misc::getFileSize(std::string_view filename) {
    // The error_code overloads report a failed query here instead of throwing. A result of 0 can
    // therefore mean an empty file, a directory, a missing path or a failed size query.
    std::error_code error;
    const std::filesystem::path path(filename);
    if (!std::filesystem::is_regular_file(path, error)) {
        return 0;
    }
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    return error ? 0 : static_cast<std::int64_t>(size);
}

void Misc::Log(std::string_view /*text*/) {}

void Misc::logTime(std::string_view /*info*/) {}

}  // namespace toolkit
