/*
 * Checks how a JSON value turns into text or a typed C++ value, and when that conversion gives no
 * result. One test covers ToText, one runs a table of sources through four target types, and one
 * covers optional targets and 64-bit limits. The tests share no state.
 */
#include "gm/value_conversion.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "runtime/utils/json.hpp"

using NuvixGM::ValueConversion;
using NuvixUtils::JsonValue;

namespace {

TEST(ValueConversion, WritesEveryKindAsText) {
    EXPECT_EQ(ValueConversion::ToText(JsonValue("abc")), "abc");
    EXPECT_EQ(ValueConversion::ToText(JsonValue(7)), "7");
    EXPECT_EQ(ValueConversion::ToText(JsonValue(12.5)), "12.5");
    EXPECT_EQ(ValueConversion::ToText(JsonValue(2.0)), "2");
    EXPECT_EQ(ValueConversion::ToText(JsonValue(true)), "True");
    EXPECT_EQ(ValueConversion::ToText(JsonValue(false)), "False");
    EXPECT_EQ(ValueConversion::ToText(JsonValue()), std::nullopt);
    EXPECT_EQ(ValueConversion::ToText(NuvixUtils::Json::Deserialize(R"({"a":[1,"x"]})")), R"({"a":[1,"x"]})");
}

TEST(ValueConversion, ConvertsLikeTheStandardConversion) {
    // ToText writes a map as JSON, while To<std::string> gives no result for one, so the two are
    // not interchangeable.
    const JsonValue map = NuvixUtils::Json::Deserialize("{}");
    // int32, float, bool, string targets for each source value.
    const struct {
        // std::nullopt in a column means the conversion must fail. Halves go to the even
        // neighbour, so 2.5 gives 2 but 3.5 gives 4; 4294967296 is 2^32, past the int32 range.
        JsonValue value;
        std::optional<std::int32_t> asInt;
        std::optional<float> asFloat;
        std::optional<bool> asBool;
        std::optional<std::string> asText;
    } cases[] = {
        {JsonValue(7), 7, 7.0f, true, "7"},
        {JsonValue(0), 0, 0.0f, false, "0"},
        {JsonValue(4294967296LL), std::nullopt, 4294967296.0f, true, "4294967296"},
        {JsonValue(2.5), 2, 2.5f, true, "2.5"},
        {JsonValue(3.5), 4, 3.5f, true, "3.5"},
        {JsonValue(-2.5), -2, -2.5f, true, "-2.5"},
        {JsonValue(0.0), 0, 0.0f, false, "0"},
        {JsonValue(1e20), std::nullopt, 1e20f, true, "1E+20"},
        {JsonValue(true), 1, 1.0f, true, "True"},
        {JsonValue(false), 0, 0.0f, false, "False"},
        {JsonValue("12"), 12, 12.0f, std::nullopt, "12"},
        {JsonValue(" true "), std::nullopt, std::nullopt, true, " true "},
        {JsonValue("1.5"), std::nullopt, 1.5f, std::nullopt, "1.5"},
        {JsonValue("abc"), std::nullopt, std::nullopt, std::nullopt, "abc"},
        {JsonValue(), std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {map, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        const std::string name = ValueConversion::ToText(c.value).value_or("none");
        EXPECT_EQ(ValueConversion::To<std::int32_t>(c.value), c.asInt) << name;
        EXPECT_EQ(ValueConversion::To<float>(c.value), c.asFloat) << name;
        EXPECT_EQ(ValueConversion::To<bool>(c.value), c.asBool) << name;
        EXPECT_EQ(ValueConversion::To<std::string>(c.value), c.asText) << name;
    }
}

TEST(ValueConversion, OptionalTargetsKeepNone) {
    using Text = std::optional<std::string>;
    // The outer optional tells whether the conversion worked and the inner one holds the value:
    // null succeeds with an empty inner optional, while the list below fails outright.
    EXPECT_EQ(ValueConversion::To<Text>(JsonValue()), std::optional<Text>(Text()));
    EXPECT_EQ(ValueConversion::To<Text>(JsonValue(1)), std::optional<Text>(Text("1")));
    EXPECT_EQ(ValueConversion::To<Text>(NuvixUtils::Json::Deserialize("[]")), std::nullopt);
    // This is 2^53 + 1, which a double cannot hold; a detour through double would give
    // 9007199254740992.
    EXPECT_EQ(ValueConversion::To<std::int64_t>(JsonValue(9007199254740993LL)), 9007199254740993LL);
    // The int64 maximum is about 9.22e18, so this value does not fit.
    EXPECT_EQ(ValueConversion::To<std::int64_t>(JsonValue(9.3e18)), std::nullopt);
}

}  // namespace
