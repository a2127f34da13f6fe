// The contract every preference store keeps, checked on each implementation.

#include "platform/prefs/preference_store.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>

#include "platform/core/console.hpp"
#include "platform/prefs/memory_preference_store.hpp"
#include "platform/prefs/sqlite_preference_store.hpp"
#include "tests/support/temp_dir.hpp"

namespace platform {
namespace {

// Pairs a printable name with a factory. The factory takes a directory, which a store without
// files is free to ignore.
struct StoreKind {
    const char* name;
    std::function<std::unique_ptr<PreferenceStore>(const std::filesystem::path&)> make;
};

// A new implementation joins the whole contract by adding a row here.
const StoreKind kStoreKinds[] = {
    {"Memory",
     [](const std::filesystem::path&) -> std::unique_ptr<PreferenceStore> {
         return std::make_unique<MemoryPreferenceStore>();
     }},
    {"Sqlite",
     [](const std::filesystem::path& dir) -> std::unique_ptr<PreferenceStore> {
         // Opens in the test's own directory, so no values leak from one test into another.
         return SqlitePreferenceStore::open(dir);
     }},
};

// Makes GoogleTest print the name in place of the raw bytes of the struct.
void PrintTo(const StoreKind& kind, std::ostream* os) { *os << kind.name; }

// Builds a fresh store for each test and each kind. Members are destroyed in reverse order, so the
// store goes first, while its directory and the console capture still exist.
class PreferenceStoreContract : public ::testing::TestWithParam<StoreKind> {
protected:
    void SetUp() override {
        // A fatal failure here skips the test body, so no test runs without a usable directory.
        ASSERT_FALSE(_dir.path().empty());
        store = GetParam().make(_dir.path());
    }
    // Applies to every test of the contract: missing keys, kind mismatches and deletions are
    // normal use and must not log anything, and neither may opening the store.
    void TearDown() override { EXPECT_EQ(console.joined(), "") << "no store should complain"; }

    ConsoleCapture console;
    testsupport::TempDir _dir;
    std::unique_ptr<PreferenceStore> store;
};

TEST_P(PreferenceStoreContract, AbsentKeysReadAsTheGivenDefault) {
    EXPECT_FALSE(store->hasKey("missing"));
    EXPECT_EQ(store->getInt("missing"), 0);
    EXPECT_EQ(store->getInt("missing", 42), 42);
    EXPECT_EQ(store->getFloat("missing", 1.5f), 1.5f);
    EXPECT_EQ(store->getString("missing"), "");
    EXPECT_EQ(store->getString("missing", "fallback"), "fallback");
}

TEST_P(PreferenceStoreContract, EachKindReadsBackAsWritten) {
    store->setInt("gmIsFirstTime", 0);
    // The smallest 32-bit value reveals a lost sign or a narrowed integer.
    store->setInt("min", std::numeric_limits<std::int32_t>::min());
    store->setFloat("qualitySetting", 7.25f);
    store->setString("gmDeviceId", "abc-123");
    store->setString("empty", "");

    EXPECT_TRUE(store->hasKey("gmIsFirstTime"));
    // The default differs from the stored 0, so a store that merely returned the default would
    // fail.
    EXPECT_EQ(store->getInt("gmIsFirstTime", 5), 0);
    EXPECT_EQ(store->getInt("min"), std::numeric_limits<std::int32_t>::min());
    EXPECT_EQ(store->getFloat("qualitySetting"), 7.25f);
    EXPECT_EQ(store->getString("gmDeviceId"), "abc-123");
    // An empty text is a value, not an absence.
    EXPECT_TRUE(store->hasKey("empty"));
    EXPECT_EQ(store->getString("empty", "default"), "");
}

TEST_P(PreferenceStoreContract, ReadingAsAnotherKindGivesTheDefault) {
    store->setInt("i", 3);
    store->setFloat("f", 2.5f);
    // Text that looks like a number shows that reads never convert between kinds.
    store->setString("s", "12");

    EXPECT_EQ(store->getFloat("i", -1.0f), -1.0f);
    EXPECT_EQ(store->getString("i", "d"), "d");
    EXPECT_EQ(store->getInt("f", -1), -1);
    EXPECT_EQ(store->getString("f", "d"), "d");
    EXPECT_EQ(store->getInt("s", -1), -1);
    EXPECT_EQ(store->getFloat("s", -1.0f), -1.0f);
    EXPECT_TRUE(store->hasKey("i") && store->hasKey("f") && store->hasKey("s"));
}

// A key holds one value of one kind. Writing a new kind must remove the old value, or the old
// getter would still find it.
TEST_P(PreferenceStoreContract, WritingAnotherKindReplacesTheValue) {
    store->setInt("k", 3);
    store->setString("k", "now text");
    EXPECT_EQ(store->getInt("k", -1), -1);
    EXPECT_EQ(store->getString("k"), "now text");
    store->setFloat("k", 0.5f);
    EXPECT_EQ(store->getString("k", "d"), "d");
    EXPECT_EQ(store->getFloat("k"), 0.5f);
}

TEST_P(PreferenceStoreContract, DeleteKeyAndDeleteAll) {
    store->setInt("a", 1);
    store->setString("b", "two");
    store->setFloat("c", 3.0f);

    store->deleteKey("a");
    // Deleting an absent key does nothing and stays silent.
    store->deleteKey("never-there");
    EXPECT_FALSE(store->hasKey("a"));
    EXPECT_EQ(store->getInt("a", 9), 9);
    EXPECT_TRUE(store->hasKey("b"));

    store->deleteAll();
    for (const char* key : {"a", "b", "c"}) EXPECT_FALSE(store->hasKey(key)) << key;
    // The store must stay usable after being emptied, including for a key it held before.
    store->setInt("a", 4);
    EXPECT_EQ(store->getInt("a"), 4);
    // Saving has to be callable on any store, even one with nothing to write to disk.
    store->save();
}

TEST_P(PreferenceStoreContract, FloatsReadBackBitForBit) {
    const std::uint32_t patterns[] = {
        std::bit_cast<std::uint32_t>(0.1f),
        std::bit_cast<std::uint32_t>(-0.0f),
        std::bit_cast<std::uint32_t>(1.0f / 3.0f),
        std::bit_cast<std::uint32_t>(std::numeric_limits<float>::denorm_min()),
        std::bit_cast<std::uint32_t>(std::numeric_limits<float>::max()),
        std::bit_cast<std::uint32_t>(-std::numeric_limits<float>::min()),
        std::bit_cast<std::uint32_t>(std::numeric_limits<float>::infinity()),
        0x7FC00001u,  // a NaN with a payload
        0xFFFFFFFFu,  // another NaN
    };
    for (std::uint32_t bits : patterns) {
        store->setFloat("f", std::bit_cast<float>(bits));
        // Compares bits because NaN never equals itself and -0.0 equals 0.0, so a float comparison
        // would fail on the first and miss a lost sign on the second.
        EXPECT_EQ(std::bit_cast<std::uint32_t>(store->getFloat("f")), bits) << std::hex << bits;
    }
}

// GoogleTest accepts only letters, digits and underscores in these names, and they must be unique,
// which limits the names in kStoreKinds.
INSTANTIATE_TEST_SUITE_P(Stores, PreferenceStoreContract, ::testing::ValuesIn(kStoreKinds),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace platform
