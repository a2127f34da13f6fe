// The reader over JSONTestSuite's parsing corpus: every y_ file reads as a
// strict parser reads it (with the reader's rule that a number without "."
// is an integer), and no file at all crashes, hangs or trips a sanitizer.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "runtime/utils/json.hpp"
#include "runtime/utils/json_text.hpp"
#include "tests/support/file_contents.hpp"

namespace NuvixUtils {
namespace {

namespace fs = std::filesystem;

// JSON_TEST_SUITE_DIR points elsewhere, e.g. from a worktree checkout.
const fs::path kCorpus = [] {
    // Read once, during static initialisation, so the variable has to be in the environment before
    // the process starts; setting it inside a test has no effect.
    const char* dir = std::getenv("JSON_TEST_SUITE_DIR");
    return dir ? fs::path(dir) : fs::path(SKYDIVE_SOURCE_DIR) / "../shared/peer/JSONTestSuite/test_parsing";
}();

// Without the corpus the suite skips on a developer's machine; in CI (CI=true) a skip
// would pass a run that never compared anything, so there it fails.
bool inCi() {
    // Only the exact values "true" and "1" count; any other value, or none, leaves a missing
    // corpus as a skip.
    const char* ci = std::getenv("CI");
    return ci && (std::string_view(ci) == "true" || std::string_view(ci) == "1");
}

// A macro because FAIL and GTEST_SKIP return from the function they stand in; inside a helper they
// would leave only the helper and the test would run on. In CI the return in FAIL also keeps the
// skip from being reached.
#define REQUIRE_CORPUS()                                                                      \
    if (!fs::is_directory(kCorpus)) {                                                         \
        if (inCi()) FAIL() << "no JSONTestSuite corpus at " << kCorpus << ", which CI needs"; \
        GTEST_SKIP() << "no JSONTestSuite corpus at " << kCorpus;                             \
    }

using testsupport::readFile;

std::vector<fs::path> corpusFiles() {
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(kCorpus)) {
        if (entry.is_regular_file() && entry.path().extension() == ".json") {
            files.push_back(entry.path());
        }
    }
    // Directory iteration has no specified order, so sorting keeps the order of failures the same
    // from run to run.
    std::sort(files.begin(), files.end());
    return files;
}

// An integer by the reader's rule: whole and within 64 bits, else 0.
std::int64_t integerByReaderRule(double value) {
    // The range is checked before the cast because converting a double outside the 64-bit range is
    // undefined. The upper bound is exclusive: 2^63 is exactly representable as a double but is
    // one more than INT64_MAX. So 1E2 gives 100, while 1E-2 and 123e65 both give 0.
    if (std::isfinite(value) && value == std::trunc(value) && value >= -0x1p63 && value < 0x1p63) {
        return static_cast<std::int64_t>(value);
    }
    return 0;
}

// What the reader should yield, built from nlohmann's strict reading.
class ExpectedValue final : public nlohmann::json_sax<nlohmann::json> {
public:
    JsonValue result;
    std::string error;

    bool null() override { return add(JsonValue()); }
    bool boolean(bool value) override { return add(JsonValue(value)); }
    bool number_integer(number_integer_t value) override { return add(JsonValue(value)); }
    // Integers without a minus sign arrive here, so only the upper limit needs a check:
    // 9223372036854775807 is kept and 9223372036854775808 becomes 0.
    bool number_unsigned(number_unsigned_t value) override {
        return add(JsonValue(value > static_cast<std::uint64_t>(INT64_MAX) ? 0 : value));
    }
    // The double alone cannot tell 1E2 from 100.0, so the token's source text decides: the first
    // becomes the integer 100, the second stays a double. Integers too long for 64 bits also
    // arrive here, as doubles.
    bool number_float(number_float_t value, const string_t& text) override {
        if (text.find('.') == std::string::npos) return add(JsonValue(integerByReaderRule(value)));
        return add(JsonValue(value));
    }
    bool string(string_t& value) override { return add(JsonValue(value)); }
    bool binary(binary_t&) override { return false; }
    bool start_object(std::size_t) override {
        _frames.push_back({true, {}, {}, {}});
        return true;
    }
    bool key(string_t& name) override {
        // Held until the member's value is complete. A nested container pushes its own frame, so
        // this name is still in place when that container closes and is added.
        _frames.back().key = name;
        return true;
    }
    bool end_object() override {
        // A repeated name keeps its first position and takes the last value.
        std::vector<std::pair<std::string, JsonValue>> unique;
        // Members are collected as they come and merged only here: {"a":1,"b":2,"a":3} ends as
        // a:3, b:2.
        for (auto& [name, value] : _frames.back().members) {
            auto same =
                std::find_if(unique.begin(), unique.end(), [&](const auto& m) { return m.first == name; });
            if (same != unique.end()) {
                same->second = std::move(value);
            } else {
                unique.emplace_back(name, std::move(value));
            }
        }
        // The finished frame must go before add runs, since add writes to the innermost open frame
        // and would otherwise put the object inside itself.
        _frames.pop_back();
        return add(JsonValue::Map(unique));
    }
    bool start_array(std::size_t) override {
        _frames.push_back({false, {}, {}, {}});
        return true;
    }
    bool end_array() override {
        // Built before the pop, which destroys the items.
        const JsonValue list = JsonValue::List(_frames.back().items);
        _frames.pop_back();
        return add(list);
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) override {
        // Kept so that the test can print why the strict parser refused the file; returning false
        // ends the parse.
        error = e.what();
        return false;
    }

private:
    struct Frame {
        bool isMap;
        std::vector<JsonValue> items;
        std::vector<std::pair<std::string, JsonValue>> members;
        std::string key;
    };
    // Every finished value passes through here, scalar or container. With no open frame it is the
    // document's root, which also covers a file holding a bare scalar.
    bool add(JsonValue value) {
        if (_frames.empty()) {
            result = std::move(value);
        } else if (_frames.back().isMap) {
            _frames.back().members.emplace_back(_frames.back().key, std::move(value));
        } else {
            _frames.back().items.push_back(std::move(value));
        }
        return true;
    }
    std::vector<Frame> _frames;
};

// Equal, doubles within a relative 1e-15.
bool sameValue(const JsonValue& a, const JsonValue& b) {
    // An integer 1 and a double 1.0 differ here, so a number read as the wrong kind fails even
    // when its value matches.
    if (a.kind() != b.kind()) return false;
    switch (a.kind()) {
    case JsonKind::Double: {
        const double x = a.asDouble();
        const double y = b.asDouble();
        // The exact test comes first for equal infinities, whose difference is NaN and would fail
        // the tolerance. Near 100.0 the allowed gap is about 1e-13. Zeros of opposite sign pass as
        // equal.
        return x == y || std::fabs(x - y) <= 1e-15 * std::max(std::fabs(x), std::fabs(y));
    }
    case JsonKind::List:
        if (a.size() != b.size()) return false;
        for (std::size_t i = 0; i < a.size(); ++i) {
            if (!sameValue(a[i], b[i])) return false;
        }
        return true;
    case JsonKind::Map: {
        if (a.size() != b.size()) return false;
        const JsonMap am = a.asMap();
        const JsonMap bm = b.asMap();
        // Both maps advance in step, which the size check above makes possible, so member order
        // counts: {"a":1,"b":2} does not equal {"b":2,"a":1}.
        for (auto x = am.begin(), y = bm.begin(); x != am.end(); ++x, ++y) {
            if (x->key() != y->key() || !sameValue(x->value(), y->value())) return false;
        }
        return true;
    }
    default:
        return a == b;
    }
}

TEST(JsonTestSuite, AcceptedFilesReadAsAStrictReaderReadsThem) {
    REQUIRE_CORPUS();
    int compared = 0;
    for (const fs::path& path : corpusFiles()) {
        const std::string name = path.filename().string();
        if (!name.starts_with("y_")) continue;
        SCOPED_TRACE(name);
        const std::string text = readFile(path);
        ExpectedValue expected;
        // An assertion rather than an expectation, because after a refused parse there is no
        // complete result to compare against.
        ASSERT_TRUE(nlohmann::json::sax_parse(text, &expected)) << expected.error;
        try {
            const JsonValue actual = Json::Deserialize(text);
            EXPECT_TRUE(sameValue(actual, expected.result))
                << "read " << actual << ", strict reading " << expected.result;
        } catch (const JsonParseError& error) {
            // Recorded as a failure without leaving the loop, so one refused file does not hide
            // the results of those after it.
            ADD_FAILURE() << error.what();
        }
        ++compared;
    }
    // Catches a directory that exists but holds no y_ files, where the loop would pass without
    // comparing anything.
    EXPECT_GT(compared, 0);
}

TEST(JsonTestSuite, NoFileBreaksTheReader) {
    REQUIRE_CORPUS();
    int read = 0;
    int failed = 0;
    for (const fs::path& path : corpusFiles()) {
        SCOPED_TRACE(path.filename().string());
        const std::string text = readFile(path);
        // Either outcome is fine for a file, a value or a JsonParseError; an exception of another
        // type leaves the loop and fails the test.
        try {
            const JsonValue value = Json::Deserialize(text);
            // Walking the whole result touches every node it holds.
            EXPECT_FALSE(ToCompactJson(value).empty());
            ++read;
        } catch (const JsonParseError& error) {
            EXPECT_NE(std::string(error.what()).find("JSON parse error"), std::string::npos);
            ++failed;
        }
    }
    // A floor on the files handled, so a partly fetched corpus fails too.
    EXPECT_GT(read + failed, 300);
}

}  // namespace
}  // namespace NuvixUtils
