/*
 * Writes records to JSON and reads them back, checking the exact text, the values and the error
 * messages. A record lists its members in visitFields, and toJson, fromJson and fromJsonOverwrite
 * all work from that list. fromJson builds a new value, while fromJsonOverwrite changes an
 * existing one and must leave it untouched on failure. Optional hooks run before writing and after
 * reading. Most tests share the Everything record and its sample, so a change to either also
 * changes the expected texts.
 */
#include "platform/serial/record_json.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "platform/core/console.hpp"

namespace platform {
namespace {

struct PlayerProgress {
    std::string stepName;
    int stepCount = 0;
    int stepDuration = 0;
    int status = 0;

    // The order of these calls is the order of members in the written text, and the strings are
    // the names looked up when reading.
    template <class V>
    void visitFields(V& v) {
        v("stepName", stepName);
        v("stepCount", stepCount);
        v("stepDuration", stepDuration);
        v("status", status);
    }
    bool operator==(const PlayerProgress&) const = default;
};

struct PlayerProgressCollection {
    std::vector<PlayerProgress> ProgressList;

    template <class V>
    void visitFields(V& v) {
        v("ProgressList", ProgressList);
    }
};

enum class AdFormat { None = 0, Banner = 1, Interstitial = 2, RewardedVideo = 3, Native = 4 };
// The underlying type sets the accepted range: 200 fits in a uint8_t, while 256 is refused on
// reading.
enum class Tiny : std::uint8_t { A = 1, B = 200 };

struct Inner {
    int a = 0;
    std::string b;
    template <class V>
    void visitFields(V& v) {
        v("a", a);
        v("b", b);
    }
    bool operator==(const Inner&) const = default;
};

// Holds one member for each kind of field the tests cover. A new member also needs a line in
// visitFields, or it is neither written nor read, and a value in sampleEverything, or the round
// trip would only compare defaults.
struct Everything {
    bool flag = false;
    std::int32_t i32 = 0;
    std::int64_t i64 = 0;
    std::uint64_t u64 = 0;
    float f = 0.0f;
    double d = 0.0;
    std::string text;
    AdFormat format = AdFormat::None;
    Tiny tiny = Tiny::A;
    Inner inner;
    std::vector<int> numbers;
    std::vector<std::string> texts;
    std::vector<Inner> inners;
    std::vector<std::vector<int>> grid;
    // std::vector<bool> hands out proxy objects instead of bool references, so code that reads
    // elements by reference does not work for it.
    std::vector<bool> bits;
    std::optional<int> maybe;
    std::optional<std::string> unset;

    template <class V>
    void visitFields(V& v) {
        v("flag", flag);
        v("i32", i32);
        v("i64", i64);
        v("u64", u64);
        v("f", f);
        v("d", d);
        v("text", text);
        v("format", format);
        v("tiny", tiny);
        v("inner", inner);
        v("numbers", numbers);
        v("texts", texts);
        v("inners", inners);
        v("grid", grid);
        v("bits", bits);
        v("maybe", maybe);
        v("unset", unset);
    }
    bool operator==(const Everything&) const = default;
};

// Gives nearly every member a non-default value, with integers at the ends of their ranges, so a
// field lost on the way shows up as a difference. Only unset stays empty, to cover the null form.
Everything sampleEverything() {
    Everything e;
    e.flag = true;
    e.i32 = std::numeric_limits<std::int32_t>::min();
    e.i64 = std::numeric_limits<std::int64_t>::max();
    e.u64 = std::numeric_limits<std::uint64_t>::max();
    // Both 0.1 values must be written as "0.1". Widened to double first, 0.1f would print as
    // 0.10000000149011612.
    e.f = 0.1f;
    e.d = 0.1;
    e.text = "quote \" backslash \\ newline \n tab \t bell \x07 çanta \xF0\x9F\xAA\x82";
    e.format = AdFormat::RewardedVideo;
    e.tiny = Tiny::B;
    e.inner = {7, "seven"};
    e.numbers = {1, -2, 3};
    e.texts = {"", "x"};
    e.inners = {{1, "one"}, {2, "two"}};
    e.grid = {{}, {1, 2}};
    e.bits = {true, false, true};
    e.maybe = 5;
    return e;
}

TEST(RecordJson, ProgressArrayIsCompactAndInDeclaredOrder) {
    std::vector<PlayerProgress> progress{{"L001", 1, 12, 1}};
    EXPECT_EQ(toJson(progress), R"([{"stepName":"L001","stepCount":1,"stepDuration":12,"status":1}])");

    PlayerProgressCollection collection{{{"GameStart", 1, 3, 1}, {"L002", 2, 75, 0}}};
    EXPECT_EQ(toJson(collection),
              R"({"ProgressList":[{"stepName":"GameStart","stepCount":1,"stepDuration":3,)"
              R"("status":1},{"stepName":"L002","stepCount":2,"stepDuration":75,"status":0}]})");
    EXPECT_EQ(toJson(PlayerProgressCollection{}), R"({"ProgressList":[]})");
}

TEST(RecordJson, EveryFieldKindHasOneExactForm) {
    // Enums appear as their numbers (3 and 200), and an empty optional is written as null instead
    // of being left out.
    EXPECT_EQ(toJson(sampleEverything()),
              R"({"flag":true,"i32":-2147483648,"i64":9223372036854775807,)"
              R"("u64":18446744073709551615,"f":0.1,"d":0.1,)"
              R"("text":"quote \" backslash \\ newline \n tab \t bell \u0007 çanta )"
              "\xF0\x9F\xAA\x82"
              R"(","format":3,"tiny":200,"inner":{"a":7,"b":"seven"},"numbers":[1,-2,3],)"
              R"("texts":["","x"],"inners":[{"a":1,"b":"one"},{"a":2,"b":"two"}],)"
              R"("grid":[[],[1,2]],"bits":[true,false,true],"maybe":5,"unset":null})");
}

TEST(RecordJson, EveryFieldKindRoundTrips) {
    const Everything original = sampleEverything();
    std::string error;
    const auto back = fromJson<Everything>(toJson(original), &error);
    ASSERT_TRUE(back) << error;
    EXPECT_TRUE(*back == original);
}

// Compares representations because -0.0f == 0.0f is true and would hide a lost sign.
std::uint32_t bitsOf(float value) { return std::bit_cast<std::uint32_t>(value); }

struct Floats {
    float f = 0.0f;
    double d = 0.0;
    template <class V>
    void visitFields(V& v) {
        v("f", f);
        v("d", d);
    }
};

// NaN is written as the bare word "NaN", so its payload bits cannot come back; one NaN therefore
// counts as equal to another.
bool sameFloat(float a, float b) { return (std::isnan(a) && std::isnan(b)) || bitsOf(a) == bitsOf(b); }

TEST(RecordJson, FloatsReadBackBitForBit) {
    // Covers both zeros, the smallest and largest magnitudes, the infinities and NaN. 16777217 is
    // 2^24 + 1, which a float cannot hold, so that case runs with 16777216.
    const float cases[] = {
        0.1f,
        1.0f / 3.0f,
        -0.0f,
        0.0f,
        12.0f,
        16777217.0f,
        123456792.0f,
        // Parsing this one as a double and then narrowing gives the wrong float.
        7.038531e-26f,
        std::numeric_limits<float>::denorm_min(),
        std::numeric_limits<float>::min(),
        std::numeric_limits<float>::max(),
        -std::numeric_limits<float>::max(),
        std::numeric_limits<float>::infinity(),
        -std::numeric_limits<float>::infinity(),
        std::numeric_limits<float>::quiet_NaN(),
    };
    for (float value : cases) {
        Floats in{value, static_cast<double>(value)};
        const std::string json = toJson(in);
        // Starts at 1, a value no case uses, so a member the reader skipped cannot pass as read.
        Floats out{1.0f, 1.0};
        ASSERT_TRUE(fromJsonOverwrite(json, out)) << json;
        EXPECT_TRUE(sameFloat(out.f, value)) << json;
        EXPECT_TRUE(std::isnan(value)
                        ? std::isnan(out.d)
                        : std::bit_cast<std::uint64_t>(out.d) == std::bit_cast<std::uint64_t>(in.d))
            << json;
    }
    // Negative zero keeps its sign and its ".0". Infinity and NaN have no JSON number form, so
    // they are written as strings.
    EXPECT_EQ(toJson(Floats{-0.0f, -0.0}), R"({"f":-0.0,"d":-0.0})");
    EXPECT_EQ(
        toJson(Floats{std::numeric_limits<float>::infinity(), std::numeric_limits<double>::quiet_NaN()}),
        R"({"f":"Infinity","d":"NaN"})");

    // A deterministic sample of every kind of bit pattern.
    std::mt19937 random(20240611);
    // Each mt19937 output has 32 bits and fills one float exactly, which also brings in subnormals
    // and NaNs. The fixed seed makes a failure repeatable.
    for (int i = 0; i < 50000; ++i) {
        const float value = std::bit_cast<float>(static_cast<std::uint32_t>(random()));
        Floats out;
        ASSERT_TRUE(fromJsonOverwrite(toJson(Floats{value, 0.0}), out));
        ASSERT_TRUE(sameFloat(out.f, value)) << std::hex << bitsOf(value);
    }
}

TEST(RecordJson, OverwriteKeepsAbsentFieldsAndIgnoresUnknownOnes) {
    Everything target = sampleEverything();
    const auto result = fromJsonOverwrite(
        R"({"i32":5,"inner":{"b":"changed"},"numbers":[9],"unknown":{"deep":[1,2,{"x":null}]},)"
        R"("inners":[{"a":3}],"maybe":null})",
        target);
    ASSERT_TRUE(result) << result.error;
    // Built from the same sample, so members the text does not name, inner.a with its 7 among
    // them, must come through unchanged.
    Everything expected = sampleEverything();
    expected.i32 = 5;
    expected.inner.b = "changed";  // a nested record is overwritten member by member
    expected.numbers = {9};        // a vector is replaced whole
    // The old first record was {1, "one"}; a reader that reused it would leave "one" in b.
    expected.inners = {{3, ""}};   // its records start fresh
    expected.maybe.reset();
    EXPECT_TRUE(target == expected);
}

TEST(RecordJson, LastOfDuplicatedMembersWins) {
    PlayerProgress record;
    ASSERT_TRUE(fromJsonOverwrite(R"({"stepCount":1,"stepCount":2})", record));
    EXPECT_EQ(record.stepCount, 2);
}

TEST(RecordJson, IntegersAndFloatsAcceptTheirJsonForms) {
    Everything target;
    // Integer text is accepted for float and double members; the reverse, a fraction for an
    // integer member, is refused in kBadCases.
    ASSERT_TRUE(fromJsonOverwrite(R"({"f":3,"d":-7,"i64":-9223372036854775808,"u64":0})", target));
    EXPECT_EQ(target.f, 3.0f);
    EXPECT_EQ(target.d, -7.0);
    EXPECT_EQ(target.i64, std::numeric_limits<std::int64_t>::min());
    // Underflow is not an error: 1e-50 lies under the smallest float, about 1.4e-45, and reads as
    // 0. Overflow such as 1e999 is refused.
    ASSERT_TRUE(fromJsonOverwrite(R"({"f":1e-50,"d":2.5E+3})", target));
    EXPECT_EQ(target.f, 0.0f);  // below the smallest float
    EXPECT_EQ(target.d, 2500.0);
}

struct BadCase {
    const char* name;
    const char* text;
    const char* errorPart;
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter, so it must stay
// in BadCase's namespace. Without it the struct would be shown as raw bytes.
void PrintTo(const BadCase& bad, std::ostream* os) { *os << bad.name; }

// Runs from broken syntax to well-formed text of the wrong type or range. The integer limits are
// missed by one: 2147483648 and -2147483649. Even 1.0 is refused for an integer, because the form
// of the number counts and not its value. Each name becomes part of a test name, so it must be
// unique and use only letters, digits and underscores.
const BadCase kBadCases[] = {
    {"Empty", "", "parse error"},
    {"OnlySpace", "   ", "parse error"},
    {"Unclosed", R"({"stepCount":1)", "parse error"},
    {"MissingValue", R"({"stepCount":})", "parse error"},
    {"TrailingText", R"({"stepCount":1} x)", "parse error"},
    {"TrailingComma", R"({"stepCount":1,})", "parse error"},
    {"SingleQuotes", R"({'stepCount':1})", "parse error"},
    {"Comment", R"({"stepCount":1/*c*/})", "parse error"},
    {"BareNaN", R"({"status":NaN})", "parse error"},
    {"HugeNumber", R"({"status":1e999})", "overflow"},
    {"BadEscape", R"({"stepName":"\q"})", "parse error"},
    {"LoneSurrogate", R"({"stepName":"\ud800"})", "parse error"},
    {"InvalidUtf8", "{\"stepName\":\"\xC3\x28\"}", "parse error"},
    {"TopLevelArray", R"([1])", "expected an object, found an array"},
    {"StringForInt", R"({"stepName":"L1","stepCount":"1"})",
     "at 'stepCount': expected an integer, found a string"},
    {"FractionForInt", R"({"stepCount":1.5})", "at 'stepCount': expected an integer"},
    {"IntegralFractionForInt", R"({"stepCount":1.0})", "expected an integer"},
    {"IntTooBig", R"({"stepCount":2147483648})", "at 'stepCount': integer 2147483648 is out of range"},
    {"IntTooSmall", R"({"status":-2147483649})", "out of range"},
    {"NullForString", R"({"stepName":null})", "at 'stepName': expected a string, found null"},
    {"NumberForString", R"({"stepName":5})", "expected a string, found an integer"},
    {"BoolForInt", R"({"status":true})", "expected an integer, found a boolean"},
};

class RecordJsonBadInput : public ::testing::TestWithParam<BadCase> {};

TEST_P(RecordJsonBadInput, IsRefusedAndLeavesTheRecordAsItWas) {
    // Members start away from their defaults, so a record that was reset on failure would be
    // noticed as well as one that was partly written.
    PlayerProgress record{"L007", 1, 30, 1};
    const PlayerProgress before = record;
    const auto result = fromJsonOverwrite(GetParam().text, record);
    EXPECT_FALSE(result);
    EXPECT_NE(result.error.find(GetParam().errorPart), std::string::npos) << result.error;
    EXPECT_TRUE(record == before);
}

INSTANTIATE_TEST_SUITE_P(Cases, RecordJsonBadInput, ::testing::ValuesIn(kBadCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RecordJson, ErrorsNameTheMemberPath) {
    PlayerProgressCollection collection;
    std::string error;
    // Indexes in the path count from 0: the bad status is in the second record, hence
    // ProgressList[1].
    EXPECT_FALSE(fromJson<PlayerProgressCollection>(
        R"({"ProgressList":[{"stepName":"a"},{"stepName":"b","status":"x"}]})", &error));
    EXPECT_EQ(error, "record JSON: at 'ProgressList[1].status': expected an integer, found a string");

    Everything e;
    const auto result = fromJsonOverwrite(R"({"grid":[[1],[2,"3"]]})", e);
    EXPECT_EQ(result.error, "record JSON: at 'grid[1][1]': expected an integer, found a string");
    EXPECT_FALSE(fromJsonOverwrite(R"({"tiny":256})", e));  // out of the enum's uint8_t
    EXPECT_FALSE(fromJsonOverwrite(R"({"u64":-1})", e));
}

TEST(RecordJson, AFailureHalfWayChangesNothing) {
    Everything target = sampleEverything();
    // Valid members come before the bad one, and it sits deep inside.
    EXPECT_FALSE(
        fromJsonOverwrite(R"({"flag":false,"i32":1,"text":"new","inners":[{"a":1},{"a":"bad"}]})", target));
    // flag, i32 and text were already read as valid when the second inner record failed, yet none
    // of them may show in the target.
    EXPECT_TRUE(target == sampleEverything());
}

TEST(RecordJson, TopLevelVectorsAndScalarsRoundTrip) {
    const std::vector<PlayerProgress> list{{"L001", 1, 5, 1}, {"L002", 0, 0, 0}};
    const auto back = fromJson<std::vector<PlayerProgress>>(toJson(list));
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, list);
    // Comparing the optional with a plain vector is true only if it holds a value, so this also
    // checks that reading succeeded.
    EXPECT_EQ(fromJson<std::vector<std::string>>(R"(["a","b"])"), (std::vector<std::string>{"a", "b"}));
    EXPECT_FALSE(fromJson<std::vector<int>>(R"({"a":1})"));
}

TEST(RecordJson, TextThatIsNotUtf8IsWrittenReadablyAndReported) {
    // Must exist before toJson runs, since the report is made while writing.
    ConsoleCapture console;
    // \xFF never occurs in UTF-8, and \xC3 opens a two-byte sequence that the space after it does
    // not complete. Each bad byte becomes one U+FFFD, the bytes EF BF BD, so the result can be
    // read again.
    Inner inner{1, "ok \xFF\xC3 end"};
    const std::string json = toJson(inner);
    EXPECT_EQ(json, "{\"a\":1,\"b\":\"ok \xEF\xBF\xBD\xEF\xBF\xBD end\"}");
    EXPECT_TRUE(console.contains(LogChannel::Error, "not valid UTF-8"));
    EXPECT_TRUE(fromJson<Inner>(json));
}

// Records the order in which hooks run, by name.
std::vector<std::string> hookLog;

struct HookedChild {
    int value = 0;
    // Left out of visitFields, so it never reaches the text; it shows whether the hook ran on this
    // very record or on a copy.
    int beforeCount = 0;
    template <class V>
    void visitFields(V& v) {
        v("value", value);
    }
    void OnBeforeSerialize() {
        ++beforeCount;
        hookLog.push_back("child before");
    }
    // Logs the value to prove that the members are filled before the hook runs: the test expects
    // "child after 3", not 0.
    void OnAfterDeserialize() { hookLog.push_back("child after " + std::to_string(value)); }
};

struct HookedParent {
    int snapshot = 0;  // filled by the hook, as a serializable dictionary fills its arrays
    // Not visited, so it travels only through snapshot: copied there before writing and taken back
    // after reading.
    int live = 0;
    std::vector<HookedChild> children;
    template <class V>
    void visitFields(V& v) {
        v("snapshot", snapshot);
        v("children", children);
    }
    void OnBeforeSerialize() {
        snapshot = live;
        hookLog.push_back("parent before");
    }
    void OnAfterDeserialize() {
        live = snapshot;
        hookLog.push_back("parent after");
    }
};

// On writing, the parent goes first, so its hook can still prepare what is about to be written. On
// reading it goes last, when its children are already complete.
TEST(RecordJson, HooksRunOuterFirstBeforeWritingAndInnerFirstAfterReading) {
    hookLog.clear();
    HookedParent parent;
    parent.live = 42;
    parent.children = {{1}, {2}};
    EXPECT_EQ(toJson(parent), R"({"snapshot":42,"children":[{"value":1},{"value":2}]})");
    EXPECT_EQ(hookLog, (std::vector<std::string>{"parent before", "child before", "child before"}));
    EXPECT_EQ(parent.snapshot, 42);  // the hook ran on the record itself
    EXPECT_EQ(parent.children[0].beforeCount, 1);

    hookLog.clear();
    HookedParent read;
    ASSERT_TRUE(fromJsonOverwrite(R"({"snapshot":7,"children":[{"value":3}]})", read));
    EXPECT_EQ(hookLog, (std::vector<std::string>{"child after 3", "parent after"}));
    EXPECT_EQ(read.live, 7);
}

TEST(RecordJson, AConstRecordIsWrittenFromACopy) {
    hookLog.clear();
    HookedParent parent;
    parent.live = 5;
    parent.children = {{1}};
    // The hooks are not const, so they cannot run on this view. They run on a copy instead: the
    // text has snapshot 5 while parent.snapshot stays 0, and both hook calls are still logged.
    const HookedParent& view = parent;
    EXPECT_EQ(toJson(view), R"({"snapshot":5,"children":[{"value":1}]})");
    EXPECT_EQ(parent.snapshot, 0);
    EXPECT_EQ(parent.children[0].beforeCount, 0);
    EXPECT_EQ(hookLog.size(), 2u);
}

TEST(RecordJson, HostileInputNeverCrashes) {
    std::string deep(100000, '[');
    EXPECT_FALSE(fromJson<std::vector<int>>(deep));
    std::string deepObject;
    for (int i = 0; i < 100000; ++i) deepObject += R"({"a":)";
    std::string error;
    // The text is also unclosed, but the error must name the nesting: the depth limit has to stop
    // the parser long before the end of the text, not after 100000 levels of recursion.
    EXPECT_FALSE(fromJson<Everything>(deepObject, &error));
    EXPECT_NE(error.find("nesting deeper than"), std::string::npos) << error;

    // Every prefix and many single-byte changes of a valid document.
    const std::string valid = toJson(sampleEverything());
    // n stops one short of the full length, so each prefix lacks at least the closing brace and
    // must fail; n = 0 is the empty text.
    for (std::size_t n = 0; n < valid.size(); ++n) {
        Everything target;
        EXPECT_FALSE(fromJsonOverwrite(std::string_view(valid).substr(0, n), target)) << n;
    }
    std::mt19937 random(7);
    // A changed byte can leave the text valid, such as one digit replaced by another, so the
    // result is ignored and only a normal return matters.
    for (int i = 0; i < 5000; ++i) {
        std::string mutated = valid;
        mutated[random() % mutated.size()] = static_cast<char>(random());
        Everything target;
        (void)fromJsonOverwrite(mutated, target);
    }
    std::string many = "[";
    for (int i = 0; i < 100000; ++i) many += R"({"stepName":"L","stepCount":1},)";
    // The empty object follows the last comma and makes the array valid. It reads as a record of
    // defaults, which brings the count to 100001.
    many += "{}]";
    const auto list = fromJson<std::vector<PlayerProgress>>(many);
    ASSERT_TRUE(list);
    EXPECT_EQ(list->size(), 100001u);
}

}  // namespace
}  // namespace platform
