/*
 * Checks how PrefManager keeps values in a preference store under scrambled key names. The store
 * entry AKJU holds an encoded seed; on an access the manager reads it, or creates it if it is
 * missing, and scrambles the clear name with it to get the real key. A readable seed stays in
 * memory until the store changes, so tests that plant a seed do so before the first access or
 * after a restart. The chosen store is process-wide state: a store set by hand comes first, then
 * that of the running engine, and with neither there are only defaults.
 */
#include "toolkit/misc/pref_manager.hpp"

#include <gtest/gtest.h>

#include <climits>
#include <optional>
#include <string>

#include "platform/engine/engine.hpp"
#include "tests/toolkit/misc/fake_preference_store.hpp"
#include "toolkit/misc/misc.hpp"

namespace toolkit {
namespace {

using testing::FakePreferenceStore;

class PrefManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        Misc::seedRandom(31337u);
        // Setting a store, even the same one again, also forgets the seed held in memory; restart
        // relies on that.
        PrefManager::setPreferenceStore(&store);
    }
    // The store is a member of the fixture, so the manager must let go of it before it is
    // destroyed.
    void TearDown() override { PrefManager::setPreferenceStore(nullptr); }

    // What a new process sees: the same store, nothing in memory.
    void restart() { PrefManager::setPreferenceStore(&store); }

    std::int32_t storedSeed() const { return Misc::DecodeID(store.getString("AKJU")); }
    // The angle brackets mark a missing entry, which would otherwise look like a stored empty
    // text.
    std::string rawString(const std::string& key) const { return store.getString(key, "<none>"); }

    FakePreferenceStore store;
};

TEST_F(PrefManagerTest, ValuesSurviveARestartUnderScrambledKeys) {
    PrefManager::setPrefInt("coins", 1234);
    PrefManager::setPrefString("playerName", "Ada");

    restart();
    EXPECT_EQ(PrefManager::getPrefInt("coins", 0), 1234);
    EXPECT_EQ(PrefManager::getPrefString("playerName", ""), "Ada");

    // The store holds the seed and two scrambled keys, nothing under the clear names.
    ASSERT_EQ(store.values.size(), 3u);
    // Key names cannot be written as constants, because the seed is drawn at random; they are
    // worked out again from the stored seed.
    const std::int32_t seed = storedSeed();
    EXPECT_GE(seed, PrefManager::kSeedMin);
    EXPECT_LE(seed, PrefManager::kSeedMax);
    const std::string coinsKey = Misc::encodeString("coins", seed);
    const std::string nameKey = Misc::encodeString("playerName", seed);
    EXPECT_FALSE(store.hasKey("coins"));
    EXPECT_FALSE(store.hasKey("playerName"));
    for (const std::string& key : {coinsKey, nameKey}) {
        ASSERT_FALSE(key.empty());
        for (char c : key) {
            EXPECT_TRUE(c >= 'A' && c <= 'Y') << key;
        }
    }
    // Integers are stored encoded, strings as they are.
    const std::string rawCoins = rawString(coinsKey);
    EXPECT_EQ(rawCoins.find("1234"), std::string::npos);
    EXPECT_EQ(Misc::DecodeID(rawCoins), 1234);
    EXPECT_EQ(rawString(nameKey), "Ada");
}

TEST_F(PrefManagerTest, TheSeedIsCreatedOnceAndKeptAcrossRestarts) {
    EXPECT_FALSE(store.hasKey("AKJU"));
    PrefManager::setPrefInt("level", 3);
    ASSERT_TRUE(store.hasKey("AKJU"));
    const std::string seedText = store.getString("AKJU");

    restart();
    PrefManager::setPrefInt("level", 4);
    // A second seed would give every name a new key and make the earlier values unreachable.
    EXPECT_EQ(store.getString("AKJU"), seedText);
    EXPECT_EQ(PrefManager::getPrefInt("level", 0), 4);
}

TEST_F(PrefManagerTest, TheSeedDecidesTheKeyNames) {
    FakePreferenceStore other;
    // Planted before the first access to either store, so that the manager finds a seed and does
    // not create one.
    store.setString("AKJU", Misc::EncodeID(100));
    other.setString("AKJU", Misc::EncodeID(101));

    PrefManager::setPrefInt("coins", 1);
    PrefManager::setPreferenceStore(&other);
    PrefManager::setPrefInt("coins", 2);

    EXPECT_TRUE(store.hasKey(Misc::encodeString("coins", 100)));
    EXPECT_TRUE(other.hasKey(Misc::encodeString("coins", 101)));
    EXPECT_NE(Misc::encodeString("coins", 100), Misc::encodeString("coins", 101));
}

TEST_F(PrefManagerTest, MissingValuesGiveTheirDefaults) {
    EXPECT_EQ(PrefManager::getPrefInt("nothing", 7), 7);
    EXPECT_EQ(PrefManager::getPrefString("nothing", "fallback"), "fallback");
}

TEST_F(PrefManagerTest, AlteredIntegersReadAsMinusOne) {
    PrefManager::setPrefInt("coins", 500);
    const std::string key = Misc::encodeString("coins", storedSeed());
    const std::string valid = rawString(key);
    std::string lowestDigitChanged = valid;
    // Index 2 is the first letter after the two-letter multiplier. Changing it leaves a product
    // that the multiplier no longer divides.
    lowestDigitChanged[2] = lowestDigitChanged[2] == 'A' ? 'B' : 'A';

    // AA in front of the rest sets the multiplier to 0. The other texts are too short, hold
    // foreign characters or run past 64 bits.
    const std::string cases[] = {
        "",        "B",        valid.substr(0, 1),     lowestDigitChanged,           "AA" + valid.substr(2),
        "9999999", "garbage!", std::string(5000, 'Y'), std::string("\0\xff\x80", 3),
    };
    for (const std::string& stored : cases) {
        store.setString(key, stored);
        // The default 0 is for missing keys only. A stored -1 reads the same as an altered value,
        // so a caller cannot tell the two apart.
        EXPECT_EQ(PrefManager::getPrefInt("coins", 0), -1) << '"' << stored << '"';
    }
    // A value of another kind under the key reads as an empty, altered text.
    store.setInt(key, 500);
    EXPECT_EQ(PrefManager::getPrefInt("coins", 0), -1);
}

TEST_F(PrefManagerTest, AnAlteredSeedIsReadAgainOnEveryAccess) {
    store.setString("AKJU", "not a seed");
    // The write still succeeds with a fixed fallback in place of the seed, so the read after it
    // works out the same key.
    PrefManager::setPrefInt("coins", 9);
    EXPECT_EQ(store.getString("AKJU"), "not a seed");  // never overwritten
    EXPECT_EQ(PrefManager::getPrefInt("coins", 0), 9);

    // Once the seed reads well again it is used from the next access on.
    store.setString("AKJU", Misc::EncodeID(250));
    // This goes under a new key; the 9 written before stays in the store under the fallback key.
    PrefManager::setPrefInt("coins", 10);
    EXPECT_TRUE(store.hasKey(Misc::encodeString("coins", 250)));
    EXPECT_EQ(PrefManager::getPrefInt("coins", 0), 10);

    // A seed of the wrong kind is unreadable too: the value written while the seed could not
    // be read is found again.
    restart();
    store.setInt("AKJU", 250);
    // The fake store gives an empty text for the integer, which is as unreadable as the earlier
    // text and leads to the same key. So the result is 9, neither the default 3 nor the 10 kept
    // under seed 250.
    EXPECT_EQ(PrefManager::getPrefInt("coins", 3), 9);
}

TEST_F(PrefManagerTest, AKeyThatSpellsTheSeedKeyLeavesTheSeedAlone) {
    // "AKJU" is the scramble of the bytes x = 250, 9, 20; find a name and seed that give them.
    std::optional<std::pair<std::string, std::int32_t>> found;
    // Here s is the low byte of 31 * (sum of the bytes) + seed, and byte number i is XORed with i
    // * s mod 256. Trying all 256 values of s therefore runs the scramble backwards without a
    // search over names.
    for (std::uint32_t s = 0; s < 256 && !found; ++s) {
        const std::uint32_t bytes[] = {250u ^ s, 9u ^ ((2 * s) & 0xFF), 20u ^ ((3 * s) & 0xFF)};
        // Zero and values above 127 are left out, because a name made of them would not reach the
        // scramble as these same numbers.
        if (bytes[0] < 1 || bytes[0] > 127 || bytes[1] < 1 || bytes[1] > 127 || bytes[2] < 1 ||
            bytes[2] > 127) {
            continue;
        }
        const std::uint32_t sum = bytes[0] + bytes[1] + bytes[2];
        // The first fit is s = 171: the bytes are 81, 95 and 21, their sum is 197, 31 * 197 mod
        // 256 is 219, and 171 - 219 gives 208 in the low byte. Unsigned wrapping does no harm, as
        // only that byte counts.
        std::int32_t seed = static_cast<std::int32_t>((s - 31 * sum) & 0xFF);
        // Adding 256 leaves the low byte, and so the scramble, unchanged while lifting the seed to
        // the range in use.
        seed += seed < PrefManager::kSeedMin ? 256 : 0;
        const std::string name{static_cast<char>(bytes[0]), static_cast<char>(bytes[1]),
                               static_cast<char>(bytes[2])};
        // The real function confirms the result, so the arithmetic above cannot drift from it
        // unnoticed.
        if (Misc::encodeString(name, seed) == "AKJU") {
            found = {name, seed};
        }
    }
    ASSERT_TRUE(found.has_value());
    const auto& [name, seed] = *found;
    store.setString("AKJU", Misc::EncodeID(seed));

    PrefManager::setPrefInt(name, 77);
    EXPECT_EQ(storedSeed(), seed);
    EXPECT_EQ(PrefManager::getPrefInt(name, 0), 77);
    // A clashing name gets a Z added. No scrambled name contains that letter, so the new key
    // cannot meet another one.
    EXPECT_EQ(Misc::DecodeID(rawString("AKJUZ")), 77);
}

TEST_F(PrefManagerTest, DeleteAllForgetsTheSeedAndEveryValue) {
    PrefManager::setPrefInt("coins", 5);
    // Plain keys live in the same store, so deleteAll removes them as well.
    PrefManager::saveKey("plain", "kept?");
    PrefManager::deleteAll();
    EXPECT_TRUE(store.values.empty());
    // The seed in memory has to go along with the entries. The default -7 differs from both the
    // old 5 and the -1 of an altered value.
    EXPECT_EQ(PrefManager::getPrefInt("coins", -7), -7);
    EXPECT_TRUE(store.hasKey("AKJU"));  // the next access made a new seed
}

TEST_F(PrefManagerTest, SaveKeyUsesThePlainKeyAndEverySetterSaves) {
    PrefManager::saveKey("currentLevel", "2");
    EXPECT_EQ(rawString("currentLevel"), "2");
    // A plain key needs no seed, so there is exactly one save and no AKJU entry to write.
    EXPECT_EQ(store.saves, 1);

    PrefManager::setPrefInt("a", 1);  // also creates and saves the seed
    // The count is taken after the seed exists, so that what follows measures the setters alone.
    const int afterFirstInt = store.saves;
    EXPECT_GE(afterFirstInt, 2);
    PrefManager::setPrefInt("a", 2);
    PrefManager::setPrefString("b", "x");
    EXPECT_EQ(store.saves, afterFirstInt + 2);
}

TEST(PrefManagerWithoutStore, GivesDefaultsAndRefusesWrites) {
    PrefManager::setPreferenceStore(nullptr);
    // The writes come first, so the defaults read below also show that nothing was remembered in
    // memory.
    PrefManager::setPrefInt("coins", 5);
    PrefManager::setPrefString("name", "Ada");
    PrefManager::saveKey("k", "v");
    PrefManager::deleteAll();
    EXPECT_EQ(PrefManager::getPrefInt("coins", 11), 11);
    EXPECT_EQ(PrefManager::getPrefString("name", "none"), "none");
    EXPECT_EQ(PrefManager::preferenceStore(), nullptr);
}

TEST(PrefManagerOnTheEngine, UsesTheEnginesStoreUnlessOneIsSet) {
    PrefManager::setPreferenceStore(nullptr);
    platform::Engine engine;
    // The addresses are compared, as an equal but separate store would not do.
    ASSERT_EQ(PrefManager::preferenceStore(), &engine.prefs());
    PrefManager::setPrefInt("coins", 7);
    EXPECT_TRUE(engine.prefs().hasKey("AKJU"));
    const std::int32_t seed = Misc::DecodeID(engine.prefs().getString("AKJU"));
    EXPECT_TRUE(engine.prefs().hasKey(Misc::encodeString("coins", seed)));

    // A store set by hand wins, and the engine's is left alone meanwhile.
    FakePreferenceStore own;
    PrefManager::setPreferenceStore(&own);
    PrefManager::setPrefInt("coins", 8);
    EXPECT_TRUE(own.hasKey("AKJU"));
    EXPECT_EQ(PrefManager::getPrefInt("coins", 0), 8);

    // Back to the engine's store, with the engine's seed.
    PrefManager::setPreferenceStore(nullptr);
    EXPECT_EQ(PrefManager::getPrefInt("coins", 0), 7);
}

TEST(PrefManagerOnTheEngine, ANewEngineStartsWithItsOwnStoreAndSeed) {
    PrefManager::setPreferenceStore(nullptr);
    {
        // The block ends the first engine and its store before the second one starts. No
        // setPreferenceStore call lies between them, so the manager has to notice the change by
        // itself.
        platform::Engine first;
        PrefManager::setPrefInt("coins", 7);
    }
    platform::Engine second;
    // The default shows that the 7 stayed behind with the first engine.
    EXPECT_EQ(PrefManager::getPrefInt("coins", -3), -3);
    PrefManager::setPrefInt("coins", 9);
    // The seed was made for this engine's store, not carried over from the last one.
    ASSERT_TRUE(second.prefs().hasKey("AKJU"));
    const std::int32_t seed = Misc::DecodeID(second.prefs().getString("AKJU"));
    EXPECT_TRUE(second.prefs().hasKey(Misc::encodeString("coins", seed)));
    EXPECT_EQ(PrefManager::getPrefInt("coins", 0), 9);
}

}  // namespace
}  // namespace toolkit
