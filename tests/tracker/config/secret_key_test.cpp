/*
 * Checks that a secret key accepts exactly its own bytes and that an unset key accepts nothing.
 * The same candidates go through the key object and through the plain comparison function, so both
 * must agree.
 */
#include "tracker/config/secret_key.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tracker {
namespace {

struct Comparison {
    const char* label;
    std::string candidate;
    bool matches;
};

TEST(SecretKey, MatchesOnlyTheExactKey) {
    const std::string key = "0123456789abcdef0123456789abcdef";
    // Each candidate differs from the key in one respect. The embedded NUL makes it 33 bytes
    // against 32, which a comparison stopping at the first NUL would miss.
    const Comparison cases[] = {
        {"same", key, true},
        {"empty", "", false},
        {"prefix", key.substr(0, key.size() - 1), false},
        {"longer", key + "0", false},
        {"last byte differs", key.substr(0, key.size() - 1) + "0", false},
        {"first byte differs", "1" + key.substr(1), false},
        {"case differs", "0123456789ABCDEF0123456789abcdef", false},
        {"trailing newline", key + "\n", false},
        {"embedded NUL", key + std::string(1, '\0'), false},
    };
    const SecretKey secret(key);
    for (const Comparison& c : cases) {
        EXPECT_EQ(secret.matches(c.candidate), c.matches) << c.label;
        EXPECT_EQ(constantTimeEquals(key, c.candidate), c.matches) << c.label;
        // Swapped arguments put the shorter string on either side, so neither length may decide
        // the result alone.
        EXPECT_EQ(constantTimeEquals(c.candidate, key), c.matches) << c.label;
    }
}

TEST(SecretKey, AnUnsetKeyMatchesNothing) {
    const SecretKey unset;
    EXPECT_FALSE(unset.isSet());
    EXPECT_FALSE(unset.matches(""));
    EXPECT_FALSE(unset.matches("anything"));
    EXPECT_FALSE(SecretKey("").isSet());
    EXPECT_FALSE(SecretKey("").matches(""));
}

TEST(SecretKey, BinaryKeysCompareByAllBytes) {
    // The explicit length is needed: without it the string would end at the leading NUL, and a and
    // b would both be empty and equal.
    const std::string a("\0\x01\x02", 3);
    const std::string b("\0\x01\x03", 3);
    EXPECT_TRUE(constantTimeEquals(a, a));
    EXPECT_FALSE(constantTimeEquals(a, b));
    EXPECT_TRUE(SecretKey(a).matches(a));
    EXPECT_FALSE(SecretKey(a).matches(b));
}

}  // namespace
}  // namespace tracker
