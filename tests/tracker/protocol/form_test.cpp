/*
 * Pins down how a form-encoded request body is decoded. Tables of bodies go through parseForm,
 * which returns either a form with its fields in order or nothing and a fixed reason. Further
 * tests cover the cap on fields, very large bodies, and the lookups on a parsed form, among them
 * the one that finds a repeated name.
 */
#include "tracker/protocol/form.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace tracker {
namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

// Flattens the form so that one comparison checks names, values, order and repeats together.
Pairs pairsOf(const Form& form) {
    Pairs pairs;
    for (const FormField& f : form.fields()) {
        pairs.emplace_back(f.name, f.value);
    }
    return pairs;
}

struct Accepted {
    const char* label;
    std::string body;
    Pairs expected;
};

TEST(ParseForm, DecodesWellFormedBodies) {
    // "a%2Bb" must give "a+b": a plus becomes a space only when it stands raw in the body. The
    // expected text of the ç case is split in two literals because the "a" after \xA7 is a hex
    // digit and would be read as part of the escape.
    const Accepted cases[] = {
        {"empty body", "", {}},
        {"one field", "a=1", {{"a", "1"}}},
        {"order kept", "z=1&a=2&m=3", {{"z", "1"}, {"a", "2"}, {"m", "3"}}},
        {"plus is a space", "lang=Serbo+Croatian", {{"lang", "Serbo Croatian"}}},
        {"encoded plus stays", "k=a%2Bb", {{"k", "a+b"}}},
        {"escapes in names", "dev%69ceId=x", {{"deviceId", "x"}}},
        {"lower and upper hex", "k=%2f%2F", {{"k", "//"}}},
        {"reserved bytes", "k=%26%3D%25", {{"k", "&=%"}}},
        {"only the first = splits", "k=a=b", {{"k", "a=b"}}},
        {"no = gives empty value", "flag&k=1", {{"flag", ""}, {"k", "1"}}},
        {"empty value", "k=", {{"k", ""}}},
        {"empty segments skipped", "&a=1&&b=2&", {{"a", "1"}, {"b", "2"}}},
        {"repeated names kept", "a=1&a=2", {{"a", "1"}, {"a", "2"}}},
        {"UTF-8 escaped",
         "k=%C3%A7anta",
         {{"k",
           "\xC3\xA7"
           "anta"}}},
        {"UTF-8 raw", "k=\xC3\xA7", {{"k", "\xC3\xA7"}}},
        {"four-byte UTF-8", "k=%F0%9F%AA%82", {{"k", "\xF0\x9F\xAA\x82"}}},
        {"JSON text",
         "progress=%5B%7B%22stepName%22%3A%22L001%22%7D%5D",
         {{"progress", R"([{"stepName":"L001"}])"}}},
    };
    for (const Accepted& c : cases) {
        std::string error;
        const auto form = parseForm(c.body, &error);
        ASSERT_TRUE(form.has_value()) << c.label << ": " << error;
        EXPECT_EQ(pairsOf(*form), c.expected) << c.label;
    }
}

struct Refused {
    const char* label;
    std::string body;
    const char* reason;
};

TEST(ParseForm, RefusesMalformedAndHostileBodies) {
    // The raw NUL body is built with its length, since a plain literal would end at the NUL. The
    // UTF-8 cases are bytes a lax decoder takes: C0 AF and E0 80 AF are longer spellings of "/",
    // ED A0 80 is the surrogate U+D800, and F4 90 80 80 would be U+110000, one past the last code
    // point.
    const Refused cases[] = {
        {"lone percent", "k=%", "malformed percent escape"},
        {"one hex digit", "k=%4", "malformed percent escape"},
        {"one hex digit at the end of a name", "k%4=1", "malformed percent escape"},
        {"non-hex digits", "k=%zz", "malformed percent escape"},
        {"sign in escape", "k=%+1", "malformed percent escape"},
        {"escaped NUL", "k=a%00b", "NUL byte"},
        {"raw NUL", std::string("k=a\0b", 5), "raw control byte"},
        {"raw newline", "k=a\nb", "raw control byte"},
        {"raw DEL", "k=a\x7F", "raw control byte"},
        {"empty name", "=value", "empty field name"},
        {"empty name by escape-free segment", "a=1&=2", "empty field name"},
        {"overlong slash", "k=%C0%AF", "not valid UTF-8"},
        {"overlong three-byte", "k=%E0%80%AF", "not valid UTF-8"},
        {"surrogate", "k=%ED%A0%80", "not valid UTF-8"},
        {"above U+10FFFF", "k=%F4%90%80%80", "not valid UTF-8"},
        {"truncated sequence", "k=%E2%82", "not valid UTF-8"},
        {"stray continuation", "k=%80", "not valid UTF-8"},
        {"raw invalid byte", "k=\xFF", "not valid UTF-8"},
        {"invalid UTF-8 in a name", "%FF=1", "not valid UTF-8"},
    };
    for (const Refused& c : cases) {
        std::string error;
        EXPECT_FALSE(parseForm(c.body, &error).has_value()) << c.label;
        // The whole text of the reason is compared, so rewording a message in the parser means
        // changing this table too.
        EXPECT_EQ(error, c.reason) << c.label;
    }
}

// The first body holds exactly kMaxFormFields fields. Its trailing "&" only adds an empty segment,
// which is not counted, so "b=2" is the first field too many.
TEST(ParseForm, BoundsTheNumberOfFields) {
    std::string body;
    for (std::size_t i = 0; i < kMaxFormFields; ++i) {
        body += "a=1&";
    }
    EXPECT_TRUE(parseForm(body).has_value());
    body += "b=2";
    std::string error;
    EXPECT_FALSE(parseForm(body, &error).has_value());
    EXPECT_EQ(error, "too many fields");
}

// The million separators are accepted because empty segments make no fields and so do not reach
// the cap.
TEST(ParseForm, SurvivesLargeAndPathologicalBodies) {
    // Long runs of separators and escapes stay linear and do not crash.
    EXPECT_TRUE(parseForm(std::string(1 << 20, '&')).has_value());
    std::string manyEscapes = "k=";
    for (int i = 0; i < 100000; ++i) {
        manyEscapes += "%41";
    }
    const auto form = parseForm(manyEscapes);
    ASSERT_TRUE(form.has_value());
    // Each three-byte escape becomes one byte, so 100,000 times "%41" must give as many letters A,
    // with none lost or doubled.
    EXPECT_EQ(*form->find("k"), std::string(100000, 'A'));
    EXPECT_FALSE(parseForm(std::string(1 << 16, '%')).has_value());
    EXPECT_FALSE(parseForm(std::string(1 << 16, '=') + "x").has_value());  // empty name
}

// For a repeated name find gives the first value, while count and all cover every one. parseForm
// keeps repeats, and firstRepeatedName lets a caller refuse them.
TEST(Form, FindsCountsAndReportsRepeats) {
    const auto form = parseForm("a=1&b=2&a=3");
    ASSERT_TRUE(form.has_value());
    ASSERT_NE(form->find("a"), nullptr);
    EXPECT_EQ(*form->find("a"), "1");
    EXPECT_EQ(form->find("c"), nullptr);
    EXPECT_EQ(form->count("a"), 2u);
    EXPECT_EQ(form->all("a"), (std::vector<std::string_view>{"1", "3"}));
    ASSERT_NE(form->firstRepeatedName(), nullptr);
    EXPECT_EQ(*form->firstRepeatedName(), "a");
    EXPECT_EQ(parseForm("a=1&b=2")->firstRepeatedName(), nullptr);
}

}  // namespace
}  // namespace tracker
