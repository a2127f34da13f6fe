/*
 * Exercises the JSON value type from two sides, as values built in code and as trees parsed by
 * Json::Deserialize, and holds the two against each other through equality and compact text. The
 * first tests cover reading, where a wrong kind gives a fallback and a missed lookup gives none.
 * The later ones cover building, copying, moving and comparing, and check that copies taken out of
 * a tree, and pointers into one that moves, stay usable.
 */
#include "runtime/utils/json_value.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "runtime/utils/json.hpp"
#include "runtime/utils/json_text.hpp"

namespace NuvixUtils {
namespace {

TEST(JsonValue, ScalarsAndTheirFallbacks) {
    const JsonValue none;
    const JsonValue flag = true;
    const JsonValue count = 42;
    const JsonValue ratio = 0.25;
    const JsonValue name = "Ayşe";

    EXPECT_TRUE(none.isNone());
    EXPECT_EQ(none.kind(), JsonKind::None);
    EXPECT_EQ(flag.kind(), JsonKind::Bool);
    EXPECT_EQ(count.kind(), JsonKind::Int);
    EXPECT_EQ(ratio.kind(), JsonKind::Double);
    EXPECT_EQ(name.kind(), JsonKind::Text);

    EXPECT_TRUE(flag.asBool());
    EXPECT_EQ(count.asInt(), 42);
    EXPECT_EQ(ratio.asDouble(), 0.25);
    EXPECT_EQ(name.asString(), "Ayşe");
    // The size of a text is its bytes, not its letters: in UTF-8 the ş takes two, so these four
    // letters count as 5.
    EXPECT_EQ(name.size(), std::string("Ayşe").size());

    // Another kind gives the fallback; an integer is no double, but a number.
    EXPECT_EQ(count.asDouble(-1.0), -1.0);
    EXPECT_EQ(count.asNumber(), 42.0);
    EXPECT_EQ(ratio.asNumber(), 0.25);
    EXPECT_EQ(name.asNumber(3.0), 3.0);
    EXPECT_EQ(ratio.asInt(7), 7);
    EXPECT_FALSE(count.asBool());
    EXPECT_EQ(flag.asString("fallback"), "fallback");
    EXPECT_TRUE(none.asMap().empty());
    EXPECT_TRUE(name.asList().empty());
    EXPECT_EQ(count.find("x"), nullptr);
    // Each miss yields a none value that can itself be indexed by name or position, so a chain
    // needs no check between its steps.
    EXPECT_TRUE(count["x"]["y"][3].isNone());
    EXPECT_EQ(count.size(), 0u);
}

TEST(JsonValue, LookupsChainAndMissOnNone) {
    const JsonValue reply = Json::Deserialize(
        R"({"playerId":"p-1","gameSettings":{"minVersion":"1.2","levels":[3,4]},"n":null})");
    EXPECT_EQ(reply["playerId"].asString(), "p-1");
    EXPECT_EQ(reply["gameSettings"]["minVersion"].asStringView(), "1.2");
    EXPECT_EQ(reply["gameSettings"]["levels"][1].asInt(), 4);
    EXPECT_TRUE(reply["gameSettings"]["levels"][2].isNone());
    EXPECT_TRUE(reply["missing"]["deeper"].isNone());
    ASSERT_NE(reply.find("n"), nullptr);  // a none member is still a member
    EXPECT_TRUE(reply.find("n")->isNone());
    // Names are compared with their case: the member is "n", so "N" is a miss.
    EXPECT_EQ(reply.find("N"), nullptr);
    EXPECT_TRUE(reply.asMap().contains("gameSettings"));
    EXPECT_FALSE(reply.asMap().contains("gamesettings"));
}

TEST(JsonValue, LargeMapsFindEveryMemberAndNothingElse) {
    std::vector<std::pair<std::string, JsonValue>> members;
    // Many names begin with another one, such as key1, key10 and key100, so a lookup that compared
    // only part of a name would return the wrong number.
    for (int i = 0; i < 300; ++i) members.emplace_back("key" + std::to_string(i), i);
    // An empty name is a member like the others. It comes last, at position 300, which is why the
    // order check below stops at 300.
    members.emplace_back("", -1);
    const JsonValue map = JsonValue::Map(members);
    ASSERT_EQ(map.size(), 301u);
    for (int i = 0; i < 300; ++i) {
        ASSERT_NE(map.find("key" + std::to_string(i)), nullptr) << i;
        EXPECT_EQ(map["key" + std::to_string(i)].asInt(), i);
    }
    EXPECT_EQ(map[""].asInt(), -1);
    EXPECT_EQ(map.find("key300"), nullptr);
    EXPECT_EQ(map.find("key"), nullptr);
    int expected = 0;
    for (const JsonMember& member : map.asMap()) {
        if (expected < 300) {
            EXPECT_EQ(member.key(), "key" + std::to_string(expected));
        }
        ++expected;
    }
}

TEST(JsonValue, BuiltMapsMergeRepeatedNamesAsParsedTextDoes) {
    // The second "b" replaces the value 1 but keeps the first place, giving b then a. Equality
    // heeds the order of members, so the comparison checks the place too.
    const JsonValue built = JsonValue::Map({{"b", 1}, {"a", "x"}, {"b", JsonValue::List({2, 3})}});
    EXPECT_EQ(built, Json::Deserialize(R"({"b":[2,3],"a":"x"})"));
    EXPECT_EQ(ToCompactJson(built), R"({"b":[2,3],"a":"x"})");
}

TEST(JsonValue, ACopyOfAnInnerValueOutlivesItsTree) {
    JsonValue inner;
    JsonValue text;
    {
        const JsonValue tree = Json::Deserialize(R"({"settings":{"a":[1,"two",{"b":3.5}]},"s":"kept"})");
        // The copy is taken while the tree lives and read after it has ended, so it has to own
        // everything below "settings", not refer to it.
        inner = tree["settings"];
        text = tree["s"];
        EXPECT_EQ(inner, tree["settings"]);
    }
    EXPECT_EQ(ToCompactJson(inner), R"({"a":[1,"two",{"b":3.5}]})");
    EXPECT_EQ(inner["a"][2]["b"].asDouble(), 3.5);
    EXPECT_EQ(text.asString(), "kept");
}

TEST(JsonValue, CopiesAreIndependentAndMovesKeepReferencesValid) {
    JsonValue original = Json::Deserialize(R"({"list":[1,2,3],"name":"n"})");
    const JsonValue* list = original.find("list");
    const JsonValue copy = original;
    EXPECT_EQ(copy, original);
    EXPECT_NE(copy.find("list"), list);

    JsonValue moved = std::move(original);
    EXPECT_TRUE(original.isNone());  // a moved-from owner is none
    // The move hands over the members without relocating them, so the pointer taken before it
    // still leads to the same list.
    EXPECT_EQ(moved.find("list"), list);
    EXPECT_EQ((*list)[2].asInt(), 3);

    // `list` points into the tree replaced here, so from now on only `copy` is read.
    moved = JsonValue(5);
    EXPECT_EQ(moved.asInt(), 5);
    EXPECT_EQ(copy["list"][2].asInt(), 3);

    JsonValue assigned;
    assigned = copy;
    assigned = assigned;  // self-assignment keeps the value
    EXPECT_EQ(assigned, copy);

    std::vector<JsonValue> many;
    // Growing the vector relocates the values it already holds.
    for (int i = 0; i < 100; ++i) {
        many.push_back(Json::Deserialize("[\"v" + std::to_string(i) + "\"]"));
    }
    EXPECT_EQ(many[99][0].asString(), "v99");
}

TEST(JsonValue, EqualityIsDeepAndKindStrict) {
    EXPECT_EQ(Json::Deserialize(R"([1,[2,{"a":null}]])"),
              JsonValue::List({1, JsonValue::List({2, JsonValue::Map({{"a", nullptr}})})}));
    // The kinds Int and Double differ, although asNumber() gives 1.0 for both.
    EXPECT_NE(JsonValue(1), JsonValue(1.0));
    EXPECT_NE(JsonValue("1"), JsonValue(1));
    // The same members in another order make a different map.
    EXPECT_NE(Json::Deserialize(R"({"a":1,"b":2})"), Json::Deserialize(R"({"b":2,"a":1})"));
    EXPECT_NE(Json::Deserialize("[1,2]"), Json::Deserialize("[1,2,3]"));
    EXPECT_EQ(JsonValue(""), Json::Deserialize(R"("")"));
    EXPECT_EQ(JsonValue::List({}), Json::Deserialize("[]"));
    EXPECT_EQ(JsonValue::Map({}), Json::Deserialize("{}"));
    EXPECT_NE(JsonValue::List({}), JsonValue::Map({}));
}

TEST(JsonValue, TextKeepsEmbeddedNulBytes) {
    // The length is passed because a plain C string would end at the zero byte and leave only "a".
    const JsonValue value(std::string_view("a\0b", 3));
    EXPECT_EQ(value.size(), 3u);
    EXPECT_EQ(value.asStringView(), std::string_view("a\0b", 3));
    EXPECT_EQ(Json::Deserialize(R"("a\u0000b")"), value);
}

}  // namespace
}  // namespace NuvixUtils
