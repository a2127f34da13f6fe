/*
 * Parses JSON text into a tree of JsonNode values and checks what the tree keeps and what the
 * parser refuses. Member names stay in source order with duplicates, and failures come back as an
 * empty result plus a message in the caller's string.
 */
#include "platform/serial/json_tree.hpp"

#include <gtest/gtest.h>

#include <string>

namespace platform {
namespace {

TEST(JsonTree, KeepsKindsOrderAndNumberSource) {
    std::string error;
    const auto tree = parseJsonTree(R"( {"a":1,"b":-2,"c":2.50,"d":"x","e":[true,null],"a":3} )", error);
    ASSERT_TRUE(tree) << error;
    ASSERT_EQ(tree->kind, JsonNode::Kind::Object);
    EXPECT_EQ(tree->names, (std::vector<std::string>{"a", "b", "c", "d", "e", "a"}));
    EXPECT_EQ(tree->member("a")->unsignedInteger, 3u);  // the last duplicate
    EXPECT_EQ(tree->member("b")->kind, JsonNode::Kind::Integer);
    EXPECT_EQ(tree->member("b")->integer, -2);
    EXPECT_EQ(tree->member("c")->kind, JsonNode::Kind::Float);
    // The number's source text survives, trailing zero included.
    EXPECT_EQ(tree->member("c")->text, "2.50");
    EXPECT_EQ(tree->member("d")->text, "x");
    const JsonNode* e = tree->member("e");
    ASSERT_EQ(e->items.size(), 2u);
    EXPECT_TRUE(e->items[0].boolean);
    EXPECT_EQ(e->items[1].kind, JsonNode::Kind::Null);
    EXPECT_EQ(tree->member("missing"), nullptr);
}

TEST(JsonTree, RefusesMalformedTextAndDeepNesting) {
    std::string error;
    EXPECT_FALSE(parseJsonTree("[1,2", error));
    EXPECT_NE(error.find("parse error"), std::string::npos) << error;

    // The limit is inclusive: kMaxJsonDepth nested arrays parse, and one more pair of brackets
    // fails.
    const std::string fine = std::string(kMaxJsonDepth, '[') + std::string(kMaxJsonDepth, ']');
    EXPECT_TRUE(parseJsonTree(fine, error)) << error;
    const std::string deeper = "[" + fine + "]";
    // Cleared so that the message checked below can only come from the second parse.
    error.clear();
    EXPECT_FALSE(parseJsonTree(deeper, error));
    EXPECT_NE(error.find("nesting deeper than 256 levels"), std::string::npos) << error;
}

}  // namespace
}  // namespace platform
