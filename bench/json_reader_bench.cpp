// The client's JSON reader side by side with RapidJSON's DOM parse on two
// generated documents: a settings object like the remote game settings, and
// a few megabytes of mixed records. Reports bytes per second and, at the end,
// the throughput ratio ours / RapidJSON per document.

#include <benchmark/benchmark.h>
#include <rapidjson/document.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/utils/json.hpp"

namespace {

using NuvixUtils::Json;
using NuvixUtils::JsonValue;

// A fixed-seed generator, so both documents are the same on every run.
class Random {
public:
    std::uint64_t next() {
        _state ^= _state << 13;
        _state ^= _state >> 7;
        _state ^= _state << 17;
        return _state;
    }
    int below(int n) { return static_cast<int>(next() % static_cast<std::uint64_t>(n)); }
    double unit() { return static_cast<double>(next() >> 11) * 0x1p-53; }

private:
    std::uint64_t _state = 0x2545F4914F6CDD1Dull;
};

std::string formatDouble(double value, const char* format) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, value);
    return buffer;
}

const std::string& settingsDocument() {
    static const std::string text =
        R"({"idfaAuthenticationOnInitialize":true,)"
        R"("idfaAuthorizationEnabled":false,"idfaRequestDelay":3,)"
        R"("idfaPopupTitle":"Allow tracking?",)"
        R"("idfaPopupText":"We use your data to show you better ads. )"
        R"(\"Allow\" keeps the game free.",)"
        R"("qualitySetting":7,"liveTuneEnabled":1,"targetFrameRate":60,"minFps":24.5,)"
        R"("maxFps":60.0,"minimumVersion":"1.4.2",)"
        R"("storeUrl":"https:\/\/play.google.com\/store\/apps\/details?id=com.studio.skydive",)"
        R"("levelCount":3,"levelOrder":[1,2,3],"interstitialFrequency":2,)"
        R"("rewardedEnabled":true,"bannerPosition":"bottom","adTimeoutSeconds":7.5,)"
        "\"welcomeText\":\"Ho\xC5\x9F geldin! G\xC3\xB6ky\xC3\xBCz\xC3\xBCne atla\","
        R"("gravityScale":1.25,"windStrength":0.35,)"
        R"("outfitBonus":{"hat":2,"boots":1,"cape":3},"enemyPenalty":-1,)"
        R"("sessionTimeout":300,"abTestGroup":"B","abTestId":12,"showTutorial":false,)"
        R"("tutorialSteps":["drag","collect","land"],"serverTime":1717171717,)"
        R"("debugOverlay":null})";
    return text;
}

const std::string& largeDocument() {
    static const std::string text = [] {
        const char* const words[] = {"sky",   "cloud", "jump", "wind", "fall", "land", "hat",
                                     "boots", "cape",  "bird", "sun",  "rain", "star", "moon"};
        const char* const special[] = {"\\\"quoted\\\"",
                                       "line\\nbreak",
                                       "tab\\tstop",
                                       "caf\\u00e9",
                                       "back\\\\slash",
                                       "\\ud83d\\ude00",
                                       "G\xC3\xB6ky\xC3\xBCz\xC3\xBC",
                                       "\xE6\x97\xA5\xE6\x9C\xAC",
                                       "\xE2\x9C\x88 flight"};
        const char* const countries[] = {"TR", "DE", "US", "BR", "JP", "IN", "FR"};
        Random random;
        auto phrase = [&](int count) {
            std::string s;
            for (int i = 0; i < count; ++i) {
                if (i) s += ' ';
                s += random.below(8) == 0 ? special[random.below(9)] : words[random.below(14)];
            }
            return s;
        };
        std::string out = R"({"version":3,"generatedAt":1717171717,"players":[)";
        for (int i = 0; i < 9000; ++i) {
            if (i) out += ',';
            out += R"({"id":)" + std::to_string(100000 + i);
            out += R"(,"name":")" + phrase(2) + " " + std::to_string(i) + "\"";
            out += R"(,"country":")" + std::string(countries[random.below(7)]) + "\"";
            out += R"(,"score":)" + formatDouble(random.unit() * 100000.0, "%.3f");
            out += R"(,"level":)" + std::to_string(random.below(300));
            out += R"(,"active":)" + std::string(random.below(2) ? "true" : "false");
            out += R"(,"ratio":)" + formatDouble(random.unit(), "%.17g");
            out += R"(,"position":{"x":)" + formatDouble(random.unit() * 200 - 100, "%.2f") + R"(,"y":)" +
                   formatDouble(random.unit() * 50, "%.4f") + R"(,"z":)" +
                   formatDouble(random.unit() * 1000, "%.1f") + "}";
            out += R"(,"tags":[)";
            for (int t = random.below(4); t >= 0; --t) {
                out += "\"" + std::string(words[random.below(14)]) + (t ? "\"," : "\"");
            }
            out += R"(],"bio":")" + phrase(6 + random.below(10)) + "\"";
            out += R"(,"inventory":[)";
            for (int n = random.below(3); n >= 0; --n) {
                out += R"({"item":")" + std::string(words[random.below(14)]) + R"(","count":)" +
                       std::to_string(random.below(20)) + (n ? "}," : "}");
            }
            out += R"(],"lastSeen":)" + std::to_string(1700000000 + random.below(20000000));
            out += R"(,"stats":{"jumps":)" + std::to_string(random.below(5000)) + R"(,"landings":)" +
                   std::to_string(random.below(5000)) + R"(,"bestTime":)" +
                   formatDouble(random.unit() * 60, "%.3f") + R"(,"penalty":)" +
                   std::to_string(-random.below(50)) + R"(,"premium":)" +
                   (random.below(5) ? "null" : "true") + "}}";
        }
        out += "]}";
        return out;
    }();
    return text;
}

void oursParse(benchmark::State& state, const std::string* document) {
    for (auto _ : state) {
        JsonValue value = Json::Deserialize(*document);
        benchmark::DoNotOptimize(value);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(document->size()));
}

void rapidJsonParse(benchmark::State& state, const std::string* document) {
    for (auto _ : state) {
        rapidjson::Document value;
        value.Parse(document->data(), document->size());
        if (value.HasParseError()) state.SkipWithError("RapidJSON could not parse the document");
        benchmark::DoNotOptimize(value);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(document->size()));
}

// Medians of a few repetitions, as other work on the machine skews single runs.
constexpr int kRepetitions = 5;
BENCHMARK_CAPTURE(oursParse, settings, &settingsDocument())
    ->Repetitions(kRepetitions)
    ->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(rapidJsonParse, settings, &settingsDocument())
    ->Repetitions(kRepetitions)
    ->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(oursParse, large, &largeDocument())
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(kRepetitions)
    ->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(rapidJsonParse, large, &largeDocument())
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(kRepetitions)
    ->ReportAggregatesOnly(true);

// Both readers must see the same documents before their speed means anything.
bool documentsAgree() {
    bool agree = true;
    for (const std::string* document : {&settingsDocument(), &largeDocument()}) {
        const JsonValue ours = Json::Deserialize(*document);
        rapidjson::Document theirs;
        theirs.Parse(document->data(), document->size());
        if (theirs.HasParseError() || !ours.isMap() || ours.size() != theirs.MemberCount()) {
            agree = false;
        }
    }
    const JsonValue large = Json::Deserialize(largeDocument());
    rapidjson::Document theirs;
    theirs.Parse(largeDocument().data(), largeDocument().size());
    const auto& players = theirs["players"];
    if (large["players"].size() != players.Size()) agree = false;
    for (rapidjson::SizeType i = 0; agree && i < players.Size(); i += 97) {
        const JsonValue& player = large["players"][i];
        agree = player["id"].asInt() == players[i]["id"].GetInt64() &&
                player["bio"].asStringView() ==
                    std::string_view(players[i]["bio"].GetString(), players[i]["bio"].GetStringLength()) &&
                player["score"].asDouble() == players[i]["score"].GetDouble();
    }
    return agree;
}

// The console report, remembering each benchmark's throughput (the median
// when there are repetitions) for the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred) continue;
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (run.run_type != Run::RT_Iteration && !median) continue;
            const auto rate = run.counters.find("bytes_per_second");
            if (rate == run.counters.end()) continue;
            const std::string& name = run.run_name.function_name;
            if (median || !_fromMedian.contains(name)) _bytesPerSecond[name] = rate->second;
            if (median) _fromMedian.insert(name);
        }
    }

    void printRatios() const {
        for (const char* document : {"settings", "large"}) {
            const auto ours = _bytesPerSecond.find(std::string("oursParse/") + document);
            const auto theirs = _bytesPerSecond.find(std::string("rapidJsonParse/") + document);
            if (ours == _bytesPerSecond.end() || theirs == _bytesPerSecond.end()) continue;
            std::printf("%-9s ours / RapidJSON throughput: %.2f (%.0f MB/s vs %.0f MB/s)\n", document,
                        ours->second / theirs->second, ours->second / 1e6, theirs->second / 1e6);
        }
    }

private:
    std::map<std::string, double> _bytesPerSecond;
    std::set<std::string> _fromMedian;
};

}  // namespace

int main(int argc, char** argv) {
    // Repetitions of the two readers take turns, so that load from elsewhere
    // on the machine falls on both alike (a later flag on the command line wins).
    std::vector<char*> arguments(argv, argv + argc);
    char interleave[] = "--benchmark_enable_random_interleaving=true";
    arguments.insert(arguments.begin() + 1, interleave);
    argc = static_cast<int>(arguments.size());
    argv = arguments.data();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    if (!documentsAgree()) {
        std::fprintf(stderr, "the two readers disagree about the documents\n");
        return 1;
    }
    std::printf("settings document: %zu bytes, large document: %zu bytes\n", settingsDocument().size(),
                largeDocument().size());
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatios();
    benchmark::Shutdown();
    return 0;
}
