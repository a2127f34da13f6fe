/*
 * Checks the JSON reader text by text, above all where it departs from strict JSON. Many tests go
 * through expectCases, which reads a text, writes the value back as compact JSON and compares, or
 * expects a parse error. Three outcomes recur: a value, a none value where a token doesn't fit,
 * and an exception where the text stops while a token is needed or where an escape or the nesting
 * can't be read. Number tests use std::from_chars as the reference for rounding, partly on random
 * decimals from fixed seeds.
 */
#include "runtime/utils/json.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/utils/json_parser.hpp"
#include "runtime/utils/json_text.hpp"

namespace NuvixUtils {
namespace {

// What a text reads as: compact JSON of the value, or a parse error.
struct Case {
    std::string_view text;
    std::optional<std::string_view> expected;  // nullopt: JsonParseError
};
constexpr std::nullopt_t kParseError = std::nullopt;

void expectCases(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        SCOPED_TRACE("text: " + std::string(c.text));
        if (c.expected) {
            // An unwanted parse error becomes a failure for this text alone, so the remaining
            // cases still run. Comparing compact JSON makes the check independent of white space
            // in the input.
            try {
                EXPECT_EQ(ToCompactJson(Json::Deserialize(c.text)), *c.expected);
            } catch (const JsonParseError& error) {
                ADD_FAILURE() << "unexpected parse error: " << error.what();
            }
        } else {
            EXPECT_THROW(Json::Deserialize(c.text), JsonParseError);
        }
    }
}

TEST(JsonReader, ReadsAMapOfEveryKind) {
    const JsonValue value = Json::Deserialize(R"({"a":1,"b":2.5,"c":"x","d":[true,null],"e":{}})");
    ASSERT_TRUE(value.isMap());
    ASSERT_EQ(value.size(), 5u);
    // The spelling decides the kind of a number: 1 is an integer, and 2.5 is a double because of
    // its point.
    EXPECT_TRUE(value["a"].isInt());
    EXPECT_EQ(value["a"].asInt(), 1);
    EXPECT_TRUE(value["b"].isDouble());
    EXPECT_EQ(value["b"].asDouble(), 2.5);
    EXPECT_EQ(value["c"].asString(), "x");
    ASSERT_TRUE(value["d"].isList());
    ASSERT_EQ(value["d"].size(), 2u);
    EXPECT_TRUE(value["d"][0].isBool());
    EXPECT_TRUE(value["d"][0].asBool());
    EXPECT_TRUE(value["d"][1].isNone());
    EXPECT_TRUE(value["e"].isMap());
    EXPECT_EQ(value["e"].size(), 0u);
    std::vector<std::string_view> keys;
    for (const JsonMember& member : value.asMap()) keys.push_back(member.key());
    EXPECT_EQ(keys, (std::vector<std::string_view>{"a", "b", "c", "d", "e"}));
}

TEST(JsonReader, DocumentedEdgeCases) {
    // Some pairs differ by very little. "[1,2" stops right after a token and throws, while "[1,2 "
    // has white space first and reads as none. "1E3" has no point and becomes an integer, while
    // "1.0" stays a double. 9223372036854775808 is one above the largest 64-bit signed integer, so
    // it doesn't convert and gives 0.
    expectCases({
        {"1E3", "1000"},
        {"1.0", "1.0"},
        {"12abc", "0"},
        {"9223372036854775808", "0"},
        {R"({"a":1,"a":2})", R"({"a":2})"},
        {"[1,,2,]", "[1,2]"},
        {R"("\u0041")", R"("A")"},
        {R"("a\qb")", R"("ab")"},
        {"", kParseError},
        {"   ", "null"},
        {"[1,2", kParseError},
        {"[1,2 ", "null"},
        {"[1,:2]", "null"},
        {"123 abc", "123"},
        {"True", "null"},
        {"NULL", "null"},
        {"+1", "null"},
        {".5", "null"},
    });
}

TEST(JsonReader, NoneResultsAreNotErrors) {
    // A token that can't stand where it is found makes the enclosing value none, and what was read
    // so far is lost: "[1 abc]" gives null, not [1]. White space before the end of an unclosed
    // list has the same result.
    expectCases({
        {"abc", "null"},  // a first token that cannot start a value
        {":", "null"},
        {",", "null"},
        {"]", "null"},
        {"}", "null"},
        {"null", "null"},
        {"{ ", "null"},  // white space, then the end where a member is expected
        {"[ ", "null"},
        {"[1, ", "null"},
        {"[1 abc]", "null"},  // an unrecognised word where an element is expected
        {"{abc}", "null"},
        {R"({"a" 1})", "null"},  // a name without a colon
        {R"({"a"})", "null"},
        {"[:]", "null"},
        {"\t\r\n ", "null"},
    });
}

TEST(JsonReader, ANoneInnerValueIsKeptAndReadingGoesOnWhereItStopped) {
    // The outer container carries on from the place where the inner one stopped. In the parse
    // error case the outer object takes the 1 as the opening quote of a name, finds no closing
    // quote and meets the end of the text where a colon is needed.
    expectCases({
        // The inner object stops before the 1; the outer array reads on from
        // there: 1, then the stray brace as a none element, then 2.
        {R"([{"a" 1},2])", "[null,1,null,2]"},
        {R"({"a":[x],"b":1} )", "null"},
        // The inner array's closing bracket then closes the outer one.
        {"[[x],2]", "[null]"},
        {R"({"a":{"b" 1} })", kParseError},
        {"[[1 x] ]", "[null]"},
    });
}

TEST(JsonReader, TextThatStopsWhereATokenIsNeededIsAParseError) {
    // Apart from the last two, these texts don't end in white space, and that decides the outcome:
    // the reader throws when it needs a token and no byte is left.
    expectCases({
        {"[", kParseError},
        {"{", kParseError},
        {"[1,", kParseError},
        {"[1", kParseError},
        {R"({"a")", kParseError},
        {R"({"a":)", kParseError},
        {R"({"a":1)", kParseError},
        {R"({"a":1,)", kParseError},
        {R"([{"a":1})", kParseError},
        {"[[]", kParseError},
        // The value is none, but the object then needs one more token.
        {R"({"a": )", kParseError},
        {R"({"a":1 )", "null"},
    });
}

TEST(JsonReader, ParseErrorsSayWhereAndWhy) {
    struct ErrorCase {
        std::string_view text;
        std::size_t offset;
        std::string_view reason;
    };
    const ErrorCase cases[] = {
        {"", 0, "empty text"},
        {"[1,2", 4, "text ends where a value or token is needed"},
        {R"(["ab\u12)", 4, "text ends inside a \\u escape"},
        {R"(["ab\u12zz"])", 4, "\\u escape without four hexadecimal digits"},
    };
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(std::string(c.text));
        try {
            Json::Deserialize(c.text);
            ADD_FAILURE() << "no parse error";
        } catch (const JsonParseError& error) {
            EXPECT_EQ(error.offset(), c.offset);
            EXPECT_NE(std::string_view(error.what()).find(c.reason), std::string_view::npos) << error.what();
        }
    }
}

TEST(JsonReader, AMissingTextIsNone) {
    // The absence of a text gives none, unlike an empty text, which throws.
    EXPECT_TRUE(Json::Deserialize(std::nullopt).isNone());
    const std::optional<std::string> missing;
    EXPECT_TRUE(Json::Deserialize(missing).isNone());
    const std::optional<std::string> present = "[7]";
    EXPECT_EQ(Json::Deserialize(present)[0].asInt(), 7);
}

TEST(JsonReader, OnlyTheFirstValueIsRead) {
    expectCases({
        {R"({"a":1} {"b":2})", R"({"a":1})"},
        {"[1]]]]", "[1]"},
        {R"("x" garbage \u)", R"("x")"},
        {"true false", "true"},
        {"false", "false"},
        {"truex", "null"},
    });
}

TEST(JsonReader, CommasAreSkippedAnywhereBetweenElementsAndMembers) {
    // A comma adds no element by itself: [,,1,,,2,,] has two elements, and [,] is empty rather
    // than a list holding none.
    expectCases({
        {"[,,1,,,2,,]", "[1,2]"},
        {R"({,"a":1,,"b":2,})", R"({"a":1,"b":2})"},
        {"[,]", "[]"},
        {"{,}", "{}"},
    });
}

TEST(JsonReader, WhiteSpaceMayStandAroundEveryToken) {
    expectCases({
        {"[1, ,2 ,\n, 3 ]", "[1,2,3]"},
        {R"({ "a" : 1 ,, "b" :2 , })", R"({"a":1,"b":2})"},
        {"[1.5\xC2\xA0,12\xC2\xA0,-7\xE2\x80\xA8]", "[1.5,12,-7]"},
        {"\n\t{\"k\"\r\n:\n[ ]\n}\n", R"({"k":[]})"},
    });
}

// Runs of white space before members and items change length from one
// sibling to the next (also across the 32 bytes looked at together), mix in
// tabs, carriage returns and non-ASCII white space, and end an unclosed
// text (which reads as none).
TEST(JsonReader, WhiteSpaceRunsOfChangingLengthBetweenSiblings) {
    const std::vector<std::string> runs = {"\n  ",
                                           "\n  ",
                                           "\n    ",
                                           "\n  ",
                                           " ",
                                           std::string(31, ' '),
                                           std::string(31, ' '),
                                           std::string(32, ' '),
                                           std::string(33, ' '),
                                           std::string(31, ' '),
                                           "\n\t\t",
                                           "\r\n\t\t",
                                           "\n\t\t",
                                           std::string(70, ' '),
                                           "\n  \xC2\xA0 ",
                                           "\n  ",
                                           "\n  \xE2\x80\x83"};
    std::string object = "[";
    std::string list = "[";
    std::string expectedObjects = "[";
    std::string expectedList = "[";
    for (std::size_t round = 0; round < 3; ++round) {  // siblings at one depth share a guess
        object += round ? "," : "";
        expectedObjects += round ? "," : "";
        object += "{";
        expectedObjects += "{";
        for (std::size_t i = 0; i < runs.size(); ++i) {
            // Shifting by 5 per round gives a member another run than its predecessor had in the
            // same place: k0 gets runs 0, 5 and 10. A length guessed from the sibling before is
            // therefore often wrong and has to be corrected.
            const std::string& run = runs[(i + round * 5) % runs.size()];
            const std::string name = "k" + std::to_string(i);
            object += run + "\"" + name + "\":" + run + std::to_string(i) + (i + 1 < runs.size() ? "," : "");
            expectedObjects += (i ? ",\"" : "\"") + name + "\":" + std::to_string(i);
            // The list keeps its last comma, which the reader skips, while the objects leave
            // theirs out.
            list += run + std::to_string(i) + ",";
            expectedList += (round || i ? "," : "") + std::to_string(i);
        }
        object += runs[round] + "}";
        expectedObjects += "}";
    }
    object += "]";
    expectedObjects += "]";
    list += "]";
    expectedList += "]";
    std::string unclosed = "[1," + std::string(40, ' ');
    expectCases(
        {{object, expectedObjects}, {list, expectedList}, {unclosed, "null"}, {"{\"a\":1,   ", "null"}});
}

// Sibling objects mostly repeat their names; names that differ from the
// previous sibling's in length, escapes or quoting read as they stand.
TEST(JsonReader, NamesThatDifferFromTheSiblingsBefore) {
    // Several names share a beginning with the one in the same place before: "abc" after "ab", and
    // 16 letters after 15. A match on the common part must not pass as the same name. The unquoted
    // ab makes the whole text none.
    expectCases({
        {R"([{"ab":1,"cde":2},{"ab":3,"xyz":4},{"abc":5,"cd":6},{"ab":7,"cde":8,"f":9}])",
         R"([{"ab":1,"cde":2},{"ab":3,"xyz":4},{"abc":5,"cd":6},{"ab":7,"cde":8,"f":9}])"},
        {R"([{"ab":1},{"\"x":2},{"a\"":3},{"\n":4},{"a\u0041":5},{"ab":6},{"ab\\":7}])",
         R"([{"ab":1},{"\"x":2},{"a\"":3},{"\n":4},{"aA":5},{"ab":6},{"ab\\":7}])"},
        {R"([{"":1},{"":2},{"a":3},{"":4}])", R"([{"":1},{"":2},{"a":3},{"":4}])"},
        {R"([{"ab":1},{"\"":2}])", R"([{"ab":1},{"\"":2}])"},
        {R"([{"abc":1},{"a":2,"bc":3}])", R"([{"abc":1},{"a":2,"bc":3}])"},
        {R"([{"abcdefghijklmno":1},{"abcdefghijklmno":2},{"abcdefghijklmnop":3},{"abcdefghijklmno":4}])",
         R"([{"abcdefghijklmno":1},{"abcdefghijklmno":2},{"abcdefghijklmnop":3},{"abcdefghijklmno":4}])"},
        {R"([{"ab":1,"ab":2},{"ab":3,"ab":4,"cd":5}])", R"([{"ab":2},{"ab":4,"cd":5}])"},
        {R"([{"ab":1},{ab:2},{"ab":3}])", "null"},
        {R"([{"ab":1},{"ab)", kParseError},
        {R"([{"ab":1},{"a)", kParseError},
    });
}

TEST(JsonReader, ArraysHoldStrayClosersAndNullAsNone) {
    expectCases({
        {"[null,1]", "[null,1]"},
        {"[}]", "[null]"},
        {"[1 true false null]", "[1,true,false,null]"},
    });
}

TEST(JsonReader, AMemberNameIsReadAsAStringWhateverItsFirstCharacter) {
    // Where a name is expected, the first character is taken as the quote whatever it is. In
    // {true:1} the t plays that part, no quote closes the string, and the text runs out where the
    // colon is needed.
    expectCases({
        // The 1 is taken as the opening quote.
        {R"({1a":2})", R"({"a":2})"},
        // The colon is taken as the opening quote, then "" is the name.
        {R"({:"":3})", "null"},
        // After a stray closer the next character is taken as the quote.
        {R"({]x":1})", R"({"":1})"},
        {"{true:1}", kParseError},
    });
}

TEST(JsonReader, RepeatedNamesKeepTheirFirstPlaceAndTakeTheLastValue) {
    expectCases({
        {R"({"b":1,"a":2,"b":3})", R"({"b":3,"a":2})"},
        {R"({"a":1,"a":{"x":1},"a":[2]})", R"({"a":[2]})"},
    });
    // Enough members for the hashed index.
    std::string text = "{";
    std::string expected = "{";
    // 40 members share 25 names, so k0 to k14 come a second time with the values 25 to 39, while
    // k15 to k24 come once. The last value of k3 is thus 3 + 25 = 28.
    for (int i = 0; i < 40; ++i) {
        text += "\"k" + std::to_string(i % 25) + "\":" + std::to_string(i) + ",";
    }
    for (int i = 0; i < 25; ++i) {
        const int last = i < 15 ? i + 25 : i;
        expected += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":" + std::to_string(last);
    }
    text += "}";
    expected += "}";
    const JsonValue value = Json::Deserialize(text);
    EXPECT_EQ(ToCompactJson(value), expected);
    EXPECT_EQ(value["k3"].asInt(), 28);
    EXPECT_EQ(value["k20"].asInt(), 20);
    EXPECT_EQ(value.find("k25"), nullptr);
}

TEST(JsonReader, RepeatedNamesMergeInSmallMapsToo) {
    // Up to 16 members are scanned rather than indexed.
    std::string text = "{";
    // 30 members on 12 names: n0 to n5 come a third time with 24 to 29, and n6 to n11 end with 18
    // to 23. Twelve distinct names stay within the limit for scanning.
    for (int i = 0; i < 30; ++i) {
        text += "\"n" + std::to_string(i % 12) + "\":" + std::to_string(i) + ",";
    }
    text += "}";
    const JsonValue value = Json::Deserialize(text);
    ASSERT_EQ(value.size(), 12u);
    int position = 0;
    for (const JsonMember& member : value.asMap()) {
        EXPECT_EQ(member.key(), "n" + std::to_string(position));
        EXPECT_EQ(member.value().asInt(), position < 6 ? position + 24 : position + 12);
        ++position;
    }
}

TEST(JsonReader, StringEscapes) {
    expectCases({
        {R"("\"\\\/")", R"("\"\\/")"},
        {R"("\b\f\n\r\t")", R"("\b\f\n\r\t")"},
        {R"("\u00e9\u00C9\u20AC")", "\"\xC3\xA9\xC3\x89\xE2\x82\xAC\""},
        {R"("\u0000")", R"("\u0000")"},
        // A pair of surrogate escapes is one character.
        {R"("\uD834\uDD1E")", "\"\xF0\x9D\x84\x9E\""},
        // Lone surrogates survive and are written back as escapes.
        {R"("\uD800")", R"("\ud800")"},
        {R"("\uDC00\uD800")", R"("\udc00\ud800")"},
        {R"("\uD800x\uDC00")", R"("\ud800x\udc00")"},
        // An escape that yields nothing leaves the surrogates side by side.
        {R"("\uD834\q\uDD1E")", "\"\xF0\x9D\x84\x9E\""},
        // Unknown escapes vanish with their backslash, a whole character too.
        {R"("a\qb\xc")", R"("abc")"},
        {"\"a\\\xC3\xA9z\"", R"("az")"},
        {R"("\U0041")", R"("0041")"},
        // The string ends at the end of the text, also after a backslash.
        {R"("abc)", R"("abc")"},
        {R"("ab\)", R"("ab")"},
        {R"([1,"abc)", kParseError},
        {R"("\u12)", kParseError},
        {R"("\u123)", kParseError},
        {R"("\uzzzz")", kParseError},
        {R"("\u0x41")", kParseError},
        {R"("\u-123")", kParseError},
        {R"("\u 123")", kParseError},
        // Characters other than escapes are taken as they stand.
        {"\"tab\there\nnew\x01line\"", R"("tab\there\nnew\u0001line")"},
        {"\"caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x98\x80\"",
         "\"caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x98\x80\""},
    });
}

TEST(JsonReader, EscapedTextsLeaveTheTextAroundThemIntact) {
    // Escapes are undone where the text stands; what follows must still read.
    expectCases({
        {R"({"a\n":"x\u00e9y","b":["\"q\"","plain",1],"c\\":"\ud83d\ude00\ud83d\ude00z"})",
         R"({"a\n":"x)"
         "\xC3\xA9"
         R"(y","b":["\"q\"","plain",1],"c\\":")"
         "\xF0\x9F\x98\x80\xF0\x9F\x98\x80"
         R"(z"})"},
        {R"(["\\\\\\","\/\/",["\t"],""])", R"(["\\\\\\","//",["\t"],""])"},
        {R"(["a\qb\u0041\u00e9\u20ac\ud800", "next"])", "[\"abA\xC3\xA9\xE2\x82\xAC\\ud800\",\"next\"]"},
        {R"({"k\"ey":"v\"al"})", R"({"k\"ey":"v\"al"})"},
    });
}

TEST(JsonReader, TextsOutliveTheInput) {
    std::string text = R"({"name":"Jos\u00e9","tags":["sky","a long text that is scanned in steps"]})";
    const JsonValue value = Json::Deserialize(text);
    // Overwrites the input at the same length, so a string that still pointed into it would now
    // show x's.
    text.assign(text.size(), 'x');
    EXPECT_EQ(value["name"].asStringView(), "Jos\xC3\xA9");
    EXPECT_EQ(value["tags"][1].asStringView(), "a long text that is scanned in steps");
    EXPECT_EQ(value.asMap().begin()->key(), "name");
}

TEST(JsonReader, WordsAndValuesThatMeetTheEndOfTheText) {
    // In a list, a known word followed directly by the end throws, as a closer is still needed. An
    // unknown word makes the list none at once, so [nul doesn't throw. As a member's value it is
    // merely none, and {"a":nul} keeps its member.
    expectCases({
        {"true", "true"},
        {"[true", kParseError},
        {"[true ", "null"},
        {"[null,false]", "[null,false]"},
        {"[nul", "null"},  // an unrecognised word
        {"[nullx]", "null"},
        {"[null\xC2\xA0]", "[null]"},
        {"[false\xC3\xA9]", "null"},
        {R"({"a":true)", kParseError},
        {R"({"a":nul})", R"({"a":null})"},
        {"[1.5", kParseError},
        {"[1.5e3 ", "null"},
        {"1.25e", "0.0"},
        {"\"abc\\", R"("abc")"},
        {"[\"abc\\", kParseError},
        {"[\"a\"\n", "null"},
        {"[\"a\"   ", "null"},
    });
}

// 9007199254740993 is 2^53 + 1, halfway between the doubles 2^53 and 2^53 + 2. The tie goes to the
// even mantissa, so it reads as 9007199254740992, while 9007199254740995 goes up to
// 9007199254740996. Rounding to a wider format first can turn a near miss into a tie and pick the
// wrong side.
TEST(JsonReader, DecimalsHalfwayBetweenTwoDoublesRoundToEven) {
    // Long mantissas take a road with a rounding of its own before the one to
    // double; at a halfway point that road must not decide.
    const char* const texts[] = {
        "9007199254740993.0",
        "9007199254740995.0",
        "-9007199254740993.0",
        "18014398509481986.0",
        "18014398509481990.0",
        "900719925474099.3e1",
        "9007199254740993.0e-0",
        "0.9007199254740993e16",
        "9007199254740992.5",
        "9007199254740993.5",
        "1152921504606847105.0",
        "4611686018427388417.0",
        "0.30000000000000004",
        "2.2250738585072014e-8",
        "1.7976931348623157e27",
        "123456789012345678.9",
        "9999999999999999999.0",
        "1.0000000000000002",
        "0.1000000000000000055511151231257827",
        // 19 digits whose 64-bit rounding lands exactly halfway between two
        // doubles, on the side the tie would not round to.
        "650.9348221053807606",
        "535.8824684246849870",
        "37.49662094632644127",
        "433.6462500167022256",
        "69.85635371919537562",
        "424.5197646233248463",
    };
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        double expected = 0.0;
        std::from_chars(text, text + std::strlen(text), expected);
        const JsonValue value = Json::Deserialize(text);
        ASSERT_TRUE(value.isDouble()) << value;
        EXPECT_EQ(value.asDouble(), expected);
    }
}

TEST(JsonReader, BytesThatAreNotUtf8PassThroughStrings) {
    // FF and FE don't occur in UTF-8, C3 lacks its second byte and 80 stands alone. The view is
    // compared, so no JSON writer comes between.
    const JsonValue value = Json::Deserialize("[\"a\xFF\xFE\xC3 b\x80\"]");
    EXPECT_EQ(value[0].asStringView(), "a\xFF\xFE\xC3 b\x80");
}

TEST(JsonReader, NumbersWithoutAPointAreIntegers) {
    struct IntCase {
        std::string_view text;
        std::int64_t value;
    };
    // A text without a point that doesn't convert is still an integer, namely 0. One sign may
    // stand before or after the number: 5- gives -5, but -5- gives 0. 100000000000000000000e-2 is
    // 10^18 and fits although its digits alone don't, while 1e19 exceeds the 64-bit range.
    const IntCase cases[] = {
        {"0", 0},
        {"-0", 0},
        {"42", 42},
        {"-42", -42},
        {"00012", 12},
        {"5-", -5},  // a sign may follow the digits
        {"5+", 5},
        {"-5-", 0},
        {"1e3", 1000},
        {"1E+3", 1000},
        {"1500e-2", 15},
        {"100000000000000000000e-2", 1000000000000000000},
        {"15e-1", 0},  // not whole
        {"1e", 0},
        {"1e+", 0},
        {"1e3-", -1000},
        {"9e18", 9000000000000000000},
        {"1e19", 0},
        {"0e999999999999", 0},
        {"9223372036854775807", std::numeric_limits<std::int64_t>::max()},
        {"-9223372036854775808", std::numeric_limits<std::int64_t>::min()},
        {"9223372036854775808", 0},
        {"-9223372036854775809", 0},
        {"123456789012345678901234567890", 0},
        {"-", 0},
        {"12abc", 0},
        {"1,", 1},
        {"0x10", 0},
        {"12\xE2\x82\xAC", 0},  // the euro sign is part of the word
    };
    for (const IntCase& c : cases) {
        SCOPED_TRACE(std::string(c.text));
        const JsonValue value = Json::Deserialize(c.text);
        ASSERT_TRUE(value.isInt()) << value;
        EXPECT_EQ(value.asInt(), c.value);
    }
}

TEST(JsonReader, NumbersWithAPointAreDoubles) {
    struct DoubleCase {
        std::string_view text;
        double value;
    };
    // With a point, a text that doesn't convert gives 0.0. Digits may be missing on one side of
    // the point but not on both: 5. and -.5 read, -. doesn't. Beyond the range, 1.0e400 gives 0.0
    // and not infinity.
    const DoubleCase cases[] = {
        {"1.0", 1.0},
        {"2.5", 2.5},
        {"0.1", 0.1},
        {"-.5", -0.5},
        {"5.", 5.0},
        {"1.5e3", 1500.0},
        {"1.5E-3", 0.0015},
        {"1.5e+3", 1500.0},
        {"1.5-", -1.5},
        {"-1.5-", 0.0},
        {"1.2.3", 0.0},
        {"1.5e", 0.0},
        {"1.5x", 0.0},
        {"-.", 0.0},
        {"1.7976931348623157e308", 1.7976931348623157e308},
        {"4.9e-324", 4.9e-324},
        {"123.456e78", 123.456e78},
        {"1.0e400", 0.0},  // out of range: does not convert
        {"1.0e-400", 0.0},
        {"0.001", 0.001},
        {"-00.25", -0.25},
    };
    for (const DoubleCase& c : cases) {
        SCOPED_TRACE(std::string(c.text));
        const JsonValue value = Json::Deserialize(c.text);
        ASSERT_TRUE(value.isDouble()) << value;
        EXPECT_EQ(value.asDouble(), c.value);
    }
    // -0.0 == 0.0 holds, so the table can't tell them apart and the sign is checked here. A
    // negative number too small for a double keeps its sign too.
    EXPECT_TRUE(std::signbit(Json::Deserialize("-0.0").asDouble()));
    EXPECT_TRUE(std::signbit(Json::Deserialize("-1.0e-400").asDouble()));
    EXPECT_FALSE(std::signbit(Json::Deserialize("0.0").asDouble()));
}

// Reproducible random numbers for the decimal tests (xorshift64).
struct XorShift {
    // Must not be 0: shifts and XOR of zero give zero again, so the sequence would stay there.
    std::uint64_t state;
    std::uint64_t operator()() {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    }
};

TEST(JsonReader, DecimalsReadAsTheFullConversionReadsThem) {
    // Short decimals take a quicker road than long ones; both must round
    // exactly as the full conversion does.
    XorShift next{0x9E3779B97F4A7C15ull};
    // Seven formats and two alternating signs share no common factor, so each format meets both
    // signs.
    const char* const formats[] = {"%.1f", "%.2f", "%.3f", "%.6f", "%.9f", "%.15g", "%.17g"};
    for (int i = 0; i < 20'000; ++i) {
        // 53 random bits scaled by 2^-53 give a value from 0 up to but not including 1. The power
        // of ten, from -8 to 15, then varies the size and the number of digits before the point.
        const double magnitude = std::ldexp(static_cast<double>(next() >> 11), -53) *
                                 std::pow(10.0, static_cast<double>(next() % 24) - 8);
        char text[64];
        std::snprintf(text, sizeof text, formats[i % std::size(formats)], i % 2 ? magnitude : -magnitude);
        // %g can print a number without a point, which the reader would take as an integer, so
        // such texts are left out.
        if (!std::strchr(text, '.')) continue;
        double expected = 0.0;
        std::from_chars(text, text + std::strlen(text), expected);
        const JsonValue value = Json::Deserialize(std::string("[") + text + "]");
        ASSERT_TRUE(value[0].isDouble()) << text;
        ASSERT_EQ(value[0].asDouble(), expected) << text;
    }
}

TEST(JsonReader, RandomDecimalsRoundBitForBitAsTheFullConversion) {
    // Decimals of 1 to 20 digits with exponents across the whole range
    // (subnormals and overflow included), and integers a double cannot hold
    // with their halfway points and neighbours, read in large lists.
    XorShift next{0x2545F4914F6CDD1Dull};
    auto below = [&next](std::uint64_t n) { return next() % n; };
    auto randomDecimal = [&](std::string& text) {
        if (below(2)) text += '-';
        std::string digits;
        const int count = 1 + static_cast<int>(below(20));
        if (below(4) == 0) {
            // An integer in [2^53, 2^64) that sits halfway between two doubles, or next to it.
            const std::uint64_t n = (next() >> below(11)) | (std::uint64_t{1} << 53);
            // n has 54 to 64 significant bits and a double holds 53, so neighbouring doubles here
            // lie 2^spacing apart, with spacing from 1 to 11. For n = 2^53 the spacing is 1 and
            // halfway is 2^53 + 1.
            const int spacing = 64 - std::countl_zero(n) - 53;
            const std::uint64_t halfway = ((n >> spacing) << spacing) | (std::uint64_t{1} << (spacing - 1));
            // Adds -1, 0 or 1: just under the tie, on it or just over.
            digits = std::to_string(halfway + below(3) - 1);
        } else {
            for (int i = 0; i < count; ++i) digits += static_cast<char>('0' + below(10));
        }
        // A point with a digit on each side, so the text is a double to the reader.
        if (digits.size() == 1) digits += '0';
        // From 1 to size - 1, so neither side is empty. A single digit was padded above: 7 becomes
        // 70, then 7.0.
        const std::size_t point = 1 + below(digits.size() - 1);
        text += digits.substr(0, point);
        text += '.';
        text += digits.substr(point);
        // About three in four numbers get an exponent, within 80 either way or within 345, which
        // passes both ends of the double range.
        if (below(4) != 0) {
            text += below(2) ? 'e' : 'E';
            const int range = below(2) ? 80 : 345;  // mostly where the quick roads run
            const int exponent = static_cast<int>(below(2 * range + 1)) - range;
            text += std::to_string(exponent);
        }
    };
    constexpr int kLists = 20;
    constexpr int kPerList = 100'000;
    // Start and length of each number. Offsets stay valid when the growing text moves in memory.
    std::vector<std::pair<std::size_t, std::size_t>> spans;
    spans.reserve(kPerList);
    std::string text;
    for (int list = 0; list < kLists; ++list) {
        text = "[";
        spans.clear();
        for (int i = 0; i < kPerList; ++i) {
            if (i) text += ',';
            const std::size_t start = text.size();
            randomDecimal(text);
            spans.emplace_back(start, text.size() - start);
        }
        text += ']';
        const JsonValue value = Json::Deserialize(text);
        ASSERT_EQ(value.size(), spans.size());
        for (std::size_t i = 0; i < spans.size(); ++i) {
            const char* const number = text.data() + spans[i].first;
            double expected = 0.0;
            const auto [end, error] = std::from_chars(number, number + spans[i].second, expected);
            ASSERT_EQ(end, number + spans[i].second);
            if (error != std::errc{}) continue;  // out of range: the reader gives 0.0 by its own rule
            const JsonValue& item = value[i];
            ASSERT_TRUE(item.isDouble()) << std::string_view(number, spans[i].second);
            // Comparing bits also tells -0.0 from 0.0, which == doesn't.
            ASSERT_EQ(std::bit_cast<std::uint64_t>(item.asDouble()), std::bit_cast<std::uint64_t>(expected))
                << std::string_view(number, spans[i].second);
        }
    }
}

TEST(JsonReader, UnicodeWhiteSpaceSeparatesTokens) {
    const char* const spaces[] = {
        "\t",           "\n",           "\v",           "\f", "\r", " ",
        "\xC2\x85",                                      // U+0085
        "\xC2\xA0",                                      // U+00A0
        "\xE1\x9A\x80",                                  // U+1680
        "\xE2\x80\x80", "\xE2\x80\x85", "\xE2\x80\x8A",  // U+2000, U+2005, U+200A
        "\xE2\x80\xA8", "\xE2\x80\xA9",                  // U+2028, U+2029
        "\xE2\x80\xAF", "\xE2\x81\x9F",                  // U+202F, U+205F
        "\xE3\x80\x80",                                  // U+3000
    };
    for (const char* space : spaces) {
        SCOPED_TRACE(testing::PrintToString(std::string(space)));
        const std::string s = space;
        // The character stands before the first token and between the others, so it has to end
        // both a number and a word.
        const std::string text = s + "[" + s + "1" + s + "," + s + "true" + s + "]";
        EXPECT_EQ(ToCompactJson(Json::Deserialize(text)), "[1,true]");
        EXPECT_TRUE(Json::Deserialize(s + s).isNone());
    }
}

TEST(JsonReader, OtherCharactersAreNotWhiteSpace) {
    // A character that isn't white space joins the word it touches. U+200B after the 1 gives a
    // number word that doesn't convert, hence 0, and a byte order mark before the bracket makes an
    // unknown word. E2 80 begins like several real spaces but lacks its last byte.
    expectCases({
        {"[1\xE2\x80\x8B]", "[0]"},   // U+200B zero width space
        {"[1\xE1\xA0\x8E]", "[0]"},   // U+180E, no longer a space
        {"\xEF\xBB\xBF[1]", "null"},  // a byte order mark
        {"[1\x1C]", "[0]"},           // U+001C
        {"[1\xE2\x80]", "[0]"},       // a broken sequence
        {"[true\xC2\xA0]", "[true]"},
    });
}

TEST(JsonReader, WordBreaks) {
    struct BreakCase {
        char32_t c;
        bool isBreak;
    };
    const BreakCase cases[] = {
        {U'{', true},    {U'}', true},   {U'[', true},   {U']', true},    {U',', true},    {U':', true},
        {U'"', true},    {U' ', true},   {U'\t', true},  {U'\n', true},   {0x0B, true},    {0x0C, true},
        {U'\r', true},   {0x85, true},   {0xA0, true},   {0x1680, true},  {0x2000, true},  {0x200A, true},
        {0x2028, true},  {0x2029, true}, {0x202F, true}, {0x205F, true},  {0x3000, true},  {U'a', false},
        {U'0', false},   {U'-', false},  {U'.', false},  {U'\\', false},  {0x200B, false}, {0x180E, false},
        {0xFEFF, false}, {0x1C, false},  {0x00, false},  {0x2060, false}, {0x200B, false},
    };
    for (const BreakCase& c : cases) {
        EXPECT_EQ(Json::Parser::IsWordBreak(c.c), c.isBreak)
            << std::hex << "U+" << static_cast<std::uint32_t>(c.c);
    }
}

TEST(JsonReader, ParserParseReadsTheFirstValue) {
    EXPECT_EQ(ToCompactJson(Json::Parser::Parse(R"( {"k":[1.5,"v"]} rest)")), R"({"k":[1.5,"v"]})");
    EXPECT_THROW(Json::Parser::Parse(""), JsonParseError);
}

// Builds balanced lists: nested(3, "7") gives [[[7]]].
std::string nested(std::size_t depth, std::string_view inner = "") {
    return std::string(depth, '[') + std::string(inner) + std::string(depth, ']');
}

TEST(JsonReader, NestingUpToTheLimitReads) {
    const JsonValue value = Json::Deserialize(nested(Json::Parser::MaxDepth, "7"));
    // Goes down one level per round, so after MaxDepth rounds the pointer stands on the 7.
    const JsonValue* level = &value;
    for (int i = 0; i < Json::Parser::MaxDepth; ++i) {
        ASSERT_TRUE(level->isList());
        ASSERT_EQ(level->size(), 1u);
        level = &(*level)[0];
    }
    EXPECT_EQ(level->asInt(), 7);

    std::string objects;
    for (int i = 0; i < Json::Parser::MaxDepth; ++i) objects += R"({"a":)";
    objects += "1" + std::string(Json::Parser::MaxDepth, '}');
    EXPECT_TRUE(Json::Deserialize(objects).isMap());
}

TEST(JsonReader, DeeperNestingIsAParseError) {
    // The first text is balanced and one level over the limit. The others are unclosed and far
    // deeper, up to 1,000,000 brackets or 400,000 alternating objects and lists, where recursion
    // without a depth count could run out of stack.
    const std::string tooDeep[] = {
        nested(Json::Parser::MaxDepth + 1),
        std::string(1'000'000, '['),
        std::string(1'000'000, '[') + " ",
        [] {
            std::string text;
            for (int i = 0; i < 200'000; ++i) text += R"({"a":[)";
            return text;
        }(),
    };
    for (const std::string& text : tooDeep) {
        try {
            Json::Deserialize(text);
            ADD_FAILURE() << "no parse error for " << text.size() << " bytes";
        } catch (const JsonParseError& error) {
            // The reason is checked because the unclosed texts could also throw at their end. Here
            // the depth must be what stops the read.
            EXPECT_NE(std::string_view(error.what()).find("nest deeper than 512"), std::string_view::npos)
                << error.what();
        }
    }
}

TEST(JsonReader, AFailedParseLeavesNothingBehind) {
    // The reader keeps no state: a good parse after a failed one is unaffected.
    EXPECT_THROW(Json::Deserialize(R"({"a":[1,2,{"b":"c)"), JsonParseError);
    EXPECT_EQ(ToCompactJson(Json::Deserialize(R"({"a":[1,2]})")), R"({"a":[1,2]})");
}

TEST(JsonReader, LargeTextsGrowTheArena) {
    std::string text = "[";
    for (int i = 0; i < 50'000; ++i) {
        // The escaped quotes have to be undone in each name, and the comma after the last record
        // is skipped.
        text += R"({"id":)" + std::to_string(i) + R"(,"name":"player \")" + std::to_string(i) +
                R"(\"","score":)" + std::to_string(i) + ".5},";
    }
    text += "]";
    const JsonValue value = Json::Deserialize(text);
    ASSERT_EQ(value.size(), 50'000u);
    // Records from the end, the middle and near the start are read back, so that storage from
    // different stages of growth is checked.
    EXPECT_EQ(value[49'999]["id"].asInt(), 49'999);
    EXPECT_EQ(value[12'345]["name"].asString(), "player \"12345\"");
    EXPECT_EQ(value[7]["score"].asDouble(), 7.5);
}

}  // namespace
}  // namespace NuvixUtils
