/*
 * Pins down the compact JSON text written for values, first against literal expected strings and
 * then by reading the output back. Scalars and containers are built directly and compared with
 * exact text, while the round-trip cases start from JSON source and go through the reader, the
 * writer and the reader again. A change to number formatting or escaping therefore shows up both
 * as a text mismatch and, if it loses information, as a changed value.
 */
#include "runtime/utils/json_text.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <string>

#include "runtime/utils/json.hpp"

namespace NuvixUtils {
namespace {

TEST(JsonText, ScalarsInTheirCompactForm) {
    struct Case {
        JsonValue value;
        std::string_view text;
    };
    // Doubles keep a "." even when whole or in exponent form, as in 2.0 and 1.0e+300, because the
    // reader takes a number without one for an integer. Infinity and NaN have no JSON form and
    // become null. Control characters below 0x20 are escaped, but "/", 0x7F and multi-byte UTF-8
    // stay as they are.
    const Case cases[] = {
        {JsonValue(), "null"},
        {JsonValue(true), "true"},
        {JsonValue(false), "false"},
        {JsonValue(0), "0"},
        {JsonValue(std::numeric_limits<std::int64_t>::min()), "-9223372036854775808"},
        {JsonValue(2.0), "2.0"},
        {JsonValue(-0.0), "-0.0"},
        {JsonValue(0.1), "0.1"},
        {JsonValue(1e300), "1.0e+300"},
        {JsonValue(5e-324), "5.0e-324"},
        {JsonValue(1.5e-7), "1.5e-07"},
        {JsonValue(123456789012345678.0), "123456789012345680.0"},
        {JsonValue(1e21), "1.0e+21"},
        {JsonValue(std::numeric_limits<double>::infinity()), "null"},
        {JsonValue(std::nan("")), "null"},
        {JsonValue(""), R"("")"},
        {JsonValue("say \"hi\"\\ / \b\f\n\r\t \x01\x1F\x7F"), R"("say \"hi\"\\ / \b\f\n\r\t \u0001\u001f)"
                                                              "\x7F\""},
        {JsonValue("caf\xC3\xA9 \xF0\x9F\x98\x80 \xE2\x80\xA8"),
         "\"caf\xC3\xA9 \xF0\x9F\x98\x80 \xE2\x80\xA8\""},
    };
    for (const Case& c : cases) EXPECT_EQ(ToCompactJson(c.value), c.text);
}

TEST(JsonText, ContainersKeepMemberOrder) {
    // The names are deliberately out of alphabetical order, so a writer or map that sorted them
    // would fail.
    const JsonValue value = JsonValue::Map({{"z", JsonValue::List({1, 2.5, "x", nullptr})},
                                            {"a", JsonValue::Map({})},
                                            {"m", JsonValue::List({})}});
    EXPECT_EQ(ToCompactJson(value), R"({"z":[1,2.5,"x",null],"a":{},"m":[]})");
    std::ostringstream stream;
    stream << value;
    EXPECT_EQ(stream.str(), ToCompactJson(value));
}

TEST(JsonText, WhatIsWrittenReadsBackTheSame) {
    const char* const texts[] = {
        R"({"a":[1,-2,3.25,1e-300,"\u0000\ud800\udfff x",{"":true}],"b":null})",
        R"(["\uDBFF\uDFFF","\uDC00","tab\t",-0.0,9223372036854775807])",
        R"({"min":-1.0e+28,"max":1.0e+28,"tiny":4.9e-324,"big":1.7976931348623157e308})",
        "[\"\xFF raw byte\"]",
        // A lone high and a lone low surrogate side by side, one or both from
        // raw bytes: written as two escapes they would read back joined.
        "[\"\\ud83d\xED\xB8\x80\"]",
        "[\"\xED\xA0\xBD\\ude00 x\"]",
        "[\"\xED\xA0\xBD\xED\xB8\x80\xED\xB8\x80\"]",
    };
    // The second reading is compared with the first value, not with the source text, since the
    // spelling may change: 4.9e-324 is written as 5.0e-324, yet both name the same double.
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        const JsonValue value = Json::Deserialize(text);
        const JsonValue again = Json::Deserialize(ToCompactJson(value));
        EXPECT_EQ(again, value);
        EXPECT_EQ(ToCompactJson(again), ToCompactJson(value));
    }
}

}  // namespace
}  // namespace NuvixUtils
