// The client's JSON reader side by side with RapidJSON's DOM and simdjson's
// DOM, in one run with their repetitions interleaved, on four documents: a
// settings object like the remote game settings, the public twitter.json and
// citm_catalog.json, and a few megabytes of generated mixed records (UTF-8
// names, full-precision doubles, nulls). Reports bytes per second and, at the
// end, the throughput ratios ours / RapidJSON and ours / simdjson per document.
//
//     build/release/bench/json_reader_bench
//     JSON_BENCH_DIR=/path/to/json-bench build/release/bench/json_reader_bench
//
// The public documents are read at run time from ../shared/peer/json-bench
// next to the source tree, or from JSON_BENCH_DIR.

#include <benchmark/benchmark.h>
#include <rapidjson/document.h>
#include <simdjson.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/utils/json.hpp"

namespace {

namespace fs = std::filesystem;
using NuvixUtils::Json;
using NuvixUtils::JsonKind;
using NuvixUtils::JsonValue;

// A fixed-seed generator, so the generated documents are the same on every run.
class Random {
public:
    // A 64-bit xorshift step. The state must not be zero, because zero maps to itself; from a
    // nonzero seed the steps never reach it.
    std::uint64_t next() {
        _state ^= _state << 13;
        _state ^= _state >> 7;
        _state ^= _state << 17;
        return _state;
    }
    // Gives 0 to n - 1. n must be above zero, as it is the divisor.
    int below(int n) { return static_cast<int>(next() % static_cast<std::uint64_t>(n)); }
    // Keeps the top 53 bits, as many as a double's significand holds, and scales them by 2^-53.
    // The result is exact, at least 0 and below 1.
    double unit() { return static_cast<double>(next() >> 11) * 0x1p-53; }

private:
    // Another seed gives another mixed document, and throughput figures from before and after
    // would no longer describe the same text.
    std::uint64_t _state = 0x2545F4914F6CDD1Dull;
};

std::string formatDouble(double value, const char* format) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, value);
    return buffer;
}

std::string settingsDocument() {
    return R"({"idfaAuthenticationOnInitialize":true,)"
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
}

// Player records as a leaderboard service would send them: names in many
// scripts, doubles printed to full precision, absent values as null, a few
// escapes.
std::string mixedDocument() {
    // The list lengths are repeated as plain numbers in the below() calls: 14 words, 9 specials,
    // 10 names, 7 countries. Shortening a list without its number reads past the end; lengthening
    // it leaves the new entries unused.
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
    // Some literals are split in two because a \x escape takes in every hex digit that follows:
    // without the break, \x87 and the letter a would be read as one escape.
    const char* const names[] = {
        "\xC3\x87"
        "a\xC4\x9Fr\xC4\xB1 \xC3\x96zt\xC3\xBCrk",
        "Zo\xC3\xAB \xC3\x85ngstr\xC3\xB6m",
        "\xD0\x94\xD0\xBC\xD0\xB8\xD1\x82\xD1\x80\xD0\xB8\xD0\xB9 "
        "\xD0\x9F\xD0\xB5\xD1\x82\xD1\x80\xD0\xBE\xD0\xB2",
        "\xE6\x9D\x8E\xE5\xB0\x8F\xE9\xBE\x99",
        "Jos\xC3\xA9 Mu\xC3\xB1oz",
        "\xE5\xB1\xB1\xE7\x94\xB0 \xE5\xA4\xAA\xE9\x83\x8E",
        "\xCE\x9D\xCE\xAF\xCE\xBA\xCE\xBF\xCF\x82 \xCE\xA0\xCE\xB1\xCF\x80\xCE\xAC\xCF\x82",
        "Fran\xC3\xA7oise Dupr\xC3\xA9",
        "\xED\x95\x9C\xEC\xA7\x80\xEB\xAF\xBC",
        "Ana Lu\xC3\xAD"
        "sa"};
    const char* const countries[] = {"TR", "DE", "US", "BR", "JP", "IN", "FR"};
    Random random;
    // Joins count entries with spaces, about one in eight of them a special. The result is already
    // escaped, so callers put quotes around it and nothing more.
    auto phrase = [&](int count) {
        std::string s;
        for (int i = 0; i < count; ++i) {
            if (i) s += ' ';
            s += random.below(8) == 0 ? special[random.below(9)] : words[random.below(14)];
        }
        return s;
    };
    // Replaces about a third of the values by null. The value arrives with its quotes included, so
    // that null is written bare and not as a string.
    auto maybeNull = [&](const std::string& value) { return random.below(3) == 0 ? "null" : value; };
    std::string out = R"({"version":3,"generatedAt":1717171717,"players":[)";
    for (int i = 0; i < 9000; ++i) {
        if (i) out += ',';
        out += R"({"id":)" + std::to_string(100000 + i);
        out += R"(,"name":")" + std::string(names[random.below(10)]) + " " + std::to_string(i) + "\"";
        out += R"(,"nickname":)" + maybeNull("\"" + phrase(2) + "\"");
        out += R"(,"country":")" + std::string(countries[random.below(7)]) + "\"";
        out += R"(,"score":)" + formatDouble(random.unit() * 100000.0, "%.3f");
        out += R"(,"level":)" + std::to_string(random.below(300));
        out += R"(,"active":)" + std::string(random.below(2) ? "true" : "false");
        // 17 significant digits identify any double, so the number parsers get long digit runs to
        // convert and the comparison with simdjson can ask for exact equality.
        out += R"(,"ratio":)" + formatDouble(random.unit(), "%.17g");
        out += R"(,"position":{"lat":)" + formatDouble(random.unit() * 180 - 90, "%.17g") + R"(,"lon":)" +
               formatDouble(random.unit() * 360 - 180, "%.17g") + R"(,"alt":)" +
               formatDouble(random.unit() * 4000, "%.1f") + "}";
        out += R"(,"tags":[)";
        // Counts down to 0 so that t is zero on the last tag, which gets no comma. A draw of 2
        // runs for 2, 1 and 0: three tags, two commas. There is at least one tag.
        for (int t = random.below(4); t >= 0; --t) {
            out += "\"" + std::string(words[random.below(14)]) + (t ? "\"," : "\"");
        }
        out += R"(],"bio":)" + maybeNull("\"" + phrase(6 + random.below(10)) + "\"");
        out += R"(,"inventory":[)";
        // The same countdown: one to three items, the last one closed without a comma.
        for (int n = random.below(3); n >= 0; --n) {
            out += R"({"item":")" + std::string(words[random.below(14)]) + R"(","count":)" +
                   std::to_string(random.below(20)) + R"(,"weight":)" +
                   maybeNull(formatDouble(random.unit() * 12.5, "%.17g")) + (n ? "}," : "}");
        }
        out += R"(],"lastSeen":)" + std::to_string(1700000000 + random.below(20000000));
        // drift stays within 0.0005 of zero, and %.17g switches to an exponent below 0.0001, so
        // the document also holds numbers such as 4.2e-05. Penalties run from -49 to 0.
        out += R"(,"stats":{"jumps":)" + std::to_string(random.below(5000)) + R"(,"landings":)" +
               std::to_string(random.below(5000)) + R"(,"bestTime":)" +
               formatDouble(random.unit() * 60, "%.17g") + R"(,"drift":)" +
               formatDouble((random.unit() - 0.5) * 1e-3, "%.17g") + R"(,"penalty":)" +
               std::to_string(-random.below(50)) + R"(,"premium":)" + (random.below(5) ? "null" : "true") +
               "}}";
    }
    out += "]}";
    return out;
}

// The variable replaces the whole default path. SKYDIVE_SOURCE_DIR is a macro the build has to
// define as a string.
fs::path benchDocumentsDir() {
    const char* dir = std::getenv("JSON_BENCH_DIR");
    return dir ? fs::path(dir) : fs::path(SKYDIVE_SOURCE_DIR) / "../shared/peer/json-bench";
}

// Binary mode keeps the bytes as stored. A file that cannot be opened gives nullopt; an empty one
// gives an empty string, which readersAgree turns down because it does not parse.
std::optional<std::string> readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::stringstream s;
    s << in.rdbuf();
    if (!in.good() && !in.eof()) return std::nullopt;
    return s.str();
}

// The registered benchmarks keep plain pointers to these, so a Document must stay at its address
// until they have run. main holds them by unique_ptr, which keeps the addresses when its vector
// grows.
struct Document {
    std::string name;
    std::string text;
    simdjson::padded_string padded;  // simdjson reads only padded text; copied once, outside the timing
};

void oursParse(benchmark::State& state, const Document* document) {
    for (auto _ : state) {
        // The value is built and destroyed within the pass, so freeing the tree counts towards the
        // time, as it does for RapidJSON below.
        JsonValue value = Json::Deserialize(document->text);
        benchmark::DoNotOptimize(value);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(document->text.size()));
}

void rapidJsonParse(benchmark::State& state, const Document* document) {
    for (auto _ : state) {
        // A new document each pass starts with a new allocator, so no memory is carried over from
        // the pass before.
        rapidjson::Document value;
        value.Parse(document->text.data(), document->text.size());
        if (value.HasParseError()) state.SkipWithError("RapidJSON could not parse the document");
        benchmark::DoNotOptimize(value);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(document->text.size()));
}

// One parser for all iterations, as simdjson is meant to be used: it keeps
// its buffers between documents.
void simdjsonParse(benchmark::State& state, const Document* document) {
    simdjson::dom::parser parser;
    for (auto _ : state) {
        // The element is a view into the parser's buffers, and the next parse overwrites them, so
        // it must not be kept beyond its pass.
        simdjson::dom::element value;
        if (parser.parse(document->padded).get(value) != simdjson::SUCCESS) {
            state.SkipWithError("simdjson could not parse the document");
        }
        benchmark::DoNotOptimize(value);
    }
    // Counts the text without simdjson's padding, so that all three rates divide the same number
    // of bytes.
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(document->text.size()));
}

// An integer by the reader's rule: whole and within 64 bits, else 0.
std::int64_t integerByReaderRule(double value) {
    // The upper bound is exclusive because 2^63 itself does not fit, and casting a double outside
    // the range is undefined. So 1000.0 gives 1000, while 0.001 and 1e20 give 0.
    if (std::isfinite(value) && value == std::trunc(value) && value >= -0x1p63 && value < 0x1p63) {
        return static_cast<std::int64_t>(value);
    }
    return 0;
}

// Whether our reading of a strict document is the value simdjson denotes,
// by the reader's rule that a number without "." is an integer. simdjson
// rounds doubles correctly, so this also checks our number conversion.
bool sameAsSimdjson(const JsonValue& ours, simdjson::dom::element theirs, std::string& path) {
    using simdjson::dom::element_type;
    // simdjson's type picks the check, and ours must have the matching kind as well as the same
    // value. path is filled in only on a mismatch.
    switch (theirs.type()) {
    case element_type::NULL_VALUE:
        return ours.isNone();
    case element_type::BOOL:
        return ours.isBool() && ours.asBool() == bool(theirs.get_bool());
    case element_type::STRING:
        return ours.isString() && ours.asStringView() == std::string_view(theirs.get_string());
    case element_type::INT64:
        return ours.isInt() && ours.asInt() == std::int64_t(theirs.get_int64());
    case element_type::UINT64:  // beyond 64-bit signed: 0 by the reader's rule
        // For example 9223372036854775808, one above the largest signed value, has to read as
        // integer 0 here.
        return ours.isInt() && ours.asInt() == 0;
    case element_type::DOUBLE: {
        const double number = theirs.get_double();
        // A number with an exponent but no point, such as 1e3, is a double to simdjson and an
        // integer to our reader, so 1000.0 is compared as 1000.
        if (ours.isInt()) return ours.asInt() == integerByReaderRule(number);
        // There is no tolerance: a result one unit off in the last binary digit counts as a
        // difference.
        return ours.isDouble() && ours.asDouble() == number;
    }
    case element_type::ARRAY: {
        const simdjson::dom::array items = theirs.get_array();
        // With equal sizes checked first, ours[i] stays in range and surplus items on either side
        // are caught.
        if (!ours.isList() || ours.size() != items.size()) return false;
        std::size_t i = 0;
        for (simdjson::dom::element item : items) {
            if (!sameAsSimdjson(ours[i], item, path)) {
                // The path grows from the inside out as the calls return: ".score" becomes
                // "[3].score" and then ".players[3].score".
                path = "[" + std::to_string(i) + "]" + path;
                return false;
            }
            ++i;
        }
        return true;
    }
    case element_type::OBJECT: {
        const simdjson::dom::object members = theirs.get_object();
        if (!ours.isMap() || ours.size() != members.size()) return false;
        // Both sides are walked in step, so members must come in the same order as well as with
        // the same keys. The size check above keeps mine from running past its end.
        auto mine = ours.asMap().begin();
        for (simdjson::dom::key_value_pair member : members) {
            if (mine->key() != member.key || !sameAsSimdjson(mine->value(), member.value, path)) {
                path = "." + std::string(member.key) + path;
                return false;
            }
            ++mine;
        }
        return true;
    }
    }
    return false;
}

// All three readers must read a document alike before their speeds mean anything.
bool readersAgree(const Document& document) {
    rapidjson::Document rapid;
    rapid.Parse(document.text.data(), document.text.size());
    // Has to outlive theirs, which points into this parser's buffers throughout the comparison
    // below.
    simdjson::dom::parser parser;
    simdjson::dom::element theirs;
    if (rapid.HasParseError() || parser.parse(document.padded).get(theirs) != simdjson::SUCCESS) {
        std::fprintf(stderr, "%s: RapidJSON or simdjson cannot read it\n", document.name.c_str());
        return false;
    }
    const JsonValue ours = Json::Deserialize(document.text);
    std::string path;
    if (!sameAsSimdjson(ours, theirs, path)) {
        std::fprintf(stderr, "%s: our reading differs from simdjson's at %s\n", document.name.c_str(),
                     path.empty() ? "the root" : path.c_str());
        return false;
    }
    // Documents need an object at the root: any other root fails here even if the other two
    // readers agree on it.
    if (!rapid.IsObject() || ours.size() != rapid.MemberCount()) {
        std::fprintf(stderr, "%s: RapidJSON reads another shape\n", document.name.c_str());
        return false;
    }
    return true;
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
            // Keeps single runs and the median; the other aggregates, such as mean and standard
            // deviation, are passed over.
            if (run.run_type != Run::RT_Iteration && !median) continue;
            const auto rate = run.counters.find("bytes_per_second");
            if (rate == run.counters.end()) continue;
            // function_name is the name given at registration, such as "oursParse/twitter",
            // without the suffixes for repetitions and minimum time. printRatios looks rates up by
            // that exact text.
            const std::string& name = run.run_name.function_name;
            // A median replaces whatever is stored, and a single run cannot replace a median, so
            // the order of arrival does not matter. Without medians the last run stands.
            if (median || !_fromMedian.contains(name)) _bytesPerSecond[name] = rate->second;
            if (median) _fromMedian.insert(name);
        }
    }

    void printRatios(const std::vector<std::unique_ptr<Document>>& documents) const {
        std::printf("\n%-9s %10s %10s %10s %16s %16s\n", "document", "ours MB/s", "RapidJSON", "simdjson",
                    "ours/RapidJSON", "ours/simdjson");
        for (const auto& document : documents) {
            const double ours = rate("oursParse/" + document->name);
            const double rapid = rate("rapidJsonParse/" + document->name);
            const double simd = rate("simdjsonParse/" + document->name);
            // A reader that was filtered out or failed has rate 0. The whole row is then left out,
            // which also avoids dividing by zero.
            if (ours <= 0 || rapid <= 0 || simd <= 0) continue;
            // MB here means 1,000,000 bytes. A ratio above 1 means our reader was faster: 600
            // against 400 prints 1.50.
            std::printf("%-9s %10.0f %10.0f %10.0f %16.2f %16.2f\n", document->name.c_str(), ours / 1e6,
                        rapid / 1e6, simd / 1e6, ours / rapid, ours / simd);
        }
    }

private:
    double rate(const std::string& name) const {
        const auto found = _bytesPerSecond.find(name);
        return found == _bytesPerSecond.end() ? 0.0 : found->second;
    }

    std::map<std::string, double> _bytesPerSecond;
    std::set<std::string> _fromMedian;
};

std::unique_ptr<Document> makeDocument(std::string name, std::string text) {
    auto document = std::make_unique<Document>();
    document->name = std::move(name);
    // The padded copy has to be made before the next line moves text away.
    document->padded = simdjson::padded_string(text);
    document->text = std::move(text);
    return document;
}

}  // namespace

int main(int argc, char** argv) {
    // Repetitions of the readers take turns (a later flag on the command line wins).
    std::vector<char*> arguments(argv, argv + argc);
    // A writable array, because argv entries are char* and a string literal is not.
    char interleave[] = "--benchmark_enable_random_interleaving=true";
    arguments.insert(arguments.begin() + 1, interleave);
    argc = static_cast<int>(arguments.size());
    argv = arguments.data();
    // Initialize takes out the flags it knows and lowers argc, so whatever is left over is unknown
    // and ends the program with status 1.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

    std::vector<std::unique_ptr<Document>> documents;
    documents.push_back(makeDocument("settings", settingsDocument()));
    const fs::path dir = benchDocumentsDir();
    for (const char* name : {"twitter", "citm_catalog"}) {
        const fs::path path = dir / (std::string(name) + ".json");
        std::optional<std::string> text = readFile(path);
        if (!text) {
            std::fprintf(stderr,
                         "json_reader_bench: cannot read %s; set JSON_BENCH_DIR to the folder that "
                         "holds twitter.json and citm_catalog.json\n",
                         path.c_str());
            // Status 2 means a missing document, apart from the 1 for bad arguments or readers
            // that disagree.
            return 2;
        }
        documents.push_back(makeDocument(name, std::move(*text)));
    }
    documents.push_back(makeDocument("mixed", mixedDocument()));

    // Every document is checked before anything is registered, so one disagreement stops the run
    // without any timings.
    for (const auto& document : documents) {
        if (!readersAgree(*document)) return 1;
        std::printf("%-12s %9zu bytes\n", document->name.c_str(), document->text.size());
    }

    // Medians of many short repetitions in random order, so that load from
    // elsewhere on the machine falls on all readers alike.
    constexpr int kRepetitions = 25;
    // 25 repetitions of 0.05 seconds make at least 1.25 seconds for each pair of reader and
    // document; the 12 pairs need at least 15 seconds.
    constexpr double kSecondsPerRepetition = 0.05;
    for (const auto& document : documents) {
        // Affects only the unit shown: microseconds for texts under 100,000 bytes, milliseconds
        // otherwise.
        const bool small = document->text.size() < 100'000;
        for (auto [reader, function] :
             {std::pair{"oursParse/", &oursParse}, std::pair{"rapidJsonParse/", &rapidJsonParse},
              std::pair{"simdjsonParse/", &simdjsonParse}}) {
            // The reader prefixes must match those in printRatios, or the table stays empty. The
            // pointer is borrowed, so documents has to live until the benchmarks have run.
            benchmark::RegisterBenchmark((reader + document->name).c_str(), function, document.get())
                ->Unit(small ? benchmark::kMicrosecond : benchmark::kMillisecond)
                ->MinTime(kSecondsPerRepetition)
                ->Repetitions(kRepetitions)
                ->ReportAggregatesOnly(true);
        }
    }
    // Our own reporter object, so that the rates it gathered during the run are still at hand for
    // the table afterwards.
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatios(documents);
    benchmark::Shutdown();
    return 0;
}
