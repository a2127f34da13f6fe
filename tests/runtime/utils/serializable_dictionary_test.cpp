/*
 * Tests a map that keeps insertion order and is stored as two parallel arrays, m_keys and
 * m_values, in which equal positions form an entry. Writing a dictionary that is not const fills
 * its arrays from the map and leaves them filled; reading rebuilds the map from them and then
 * drops them. Arrays that cannot be paired leave the map as it was, yet the read succeeds. The
 * remaining tests cover the map operations, which mostly answer with a result or a console report
 * instead of throwing.
 */
#include "runtime/utils/serializable_dictionary.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "platform/core/console.hpp"
#include "platform/serial/record_json.hpp"

namespace NuvixUtils {
namespace {

struct PlayerProgress {
    std::string stepName;
    int stepCount = 0;
    int stepDuration = 0;
    int status = 0;

    // Names each field together with its reference for the visitor `v`. The order of these calls
    // is the order of the members in the written text, which the tests compare literally.
    template <class V>
    void visitFields(V& v) {
        v("stepName", stepName);
        v("stepCount", stepCount);
        v("stepDuration", stepDuration);
        v("status", status);
    }
    // Compares field by field. The pair forms of Contains and Remove below depend on the value as
    // well as the key.
    bool operator==(const PlayerProgress&) const = default;
};

using ProgressDictionary = SerializableDictionary<std::string, PlayerProgress>;

// Collects the keys in iteration order, so one comparison checks both which keys are present and
// where they stand.
std::vector<std::string> keysInOrder(const ProgressDictionary& dictionary) {
    std::vector<std::string> keys;
    for (const auto& [key, value] : dictionary) keys.push_back(key);
    return keys;
}

TEST(SerializableDictionary, AnEmptyMapIsTwoEmptyArraysAndBack) {
    ProgressDictionary dictionary;
    const std::string json = platform::toJson(dictionary);
    EXPECT_EQ(json, R"({"m_keys":[],"m_values":[]})");

    ProgressDictionary read;
    // An entry that the text lacks, to show that a read replaces the content instead of merging
    // into it. Two empty arrays pair up, as zero entries, so they do clear the map.
    read["stale"] = {};
    ASSERT_TRUE(platform::fromJsonOverwrite(json, read));
    EXPECT_EQ(read.Count(), 0u);
}

TEST(SerializableDictionary, StoresKeysAndValueRecordsInInsertionOrder) {
    ProgressDictionary finished;
    // The keys are added out of alphabetical order, so a map that sorted them would fail the
    // comparison.
    finished.Add("L0031", {"L003", 1, 40, 1});
    finished.Add("GameStart1", {"GameStart", 1, 3, 1});
    finished.Add("L0030", {"L003", 2, 75, 0});
    // `finished` is not const, so this call also fills its own two arrays, which are looked at
    // below.
    const std::string json = platform::toJson(finished);
    EXPECT_EQ(json, R"({"m_keys":["L0031","GameStart1","L0030"],"m_values":[)"
                    R"({"stepName":"L003","stepCount":1,"stepDuration":40,"status":1},)"
                    R"({"stepName":"GameStart","stepCount":1,"stepDuration":3,"status":1},)"
                    R"({"stepName":"L003","stepCount":2,"stepDuration":75,"status":0}]})");
    // The arrays stay filled after serialization.
    ASSERT_TRUE(finished.StoredKeys());
    EXPECT_EQ(finished.StoredKeys()->size(), 3u);

    const auto restored = platform::fromJson<ProgressDictionary>(json);
    ASSERT_TRUE(restored);
    EXPECT_EQ(keysInOrder(*restored), (std::vector<std::string>{"L0031", "GameStart1", "L0030"}));
    EXPECT_EQ(restored->at("L0030"), (PlayerProgress{"L003", 2, 75, 0}));
    // After a read only the map holds the content.
    EXPECT_FALSE(restored->StoredKeys());
    EXPECT_FALSE(restored->StoredValues());
}

TEST(SerializableDictionary, MismatchedArraysAreIgnoredWithoutAnError) {
    platform::ConsoleCapture console;
    const char* text = R"({"m_keys":["a","b","c"],"m_values":[{"stepName":"x"},{"stepName":"y"}]})";

    ProgressDictionary fresh;
    // Three keys cannot be paired with two values, so no entry is made, not even for the two that
    // would fit. The read still reports success, so the result does not tell a caller that the
    // content was ignored.
    ASSERT_TRUE(platform::fromJsonOverwrite(text, fresh));
    EXPECT_EQ(fresh.Count(), 0u);
    // The arrays are left as read.
    ASSERT_TRUE(fresh.StoredKeys());
    EXPECT_EQ(fresh.StoredKeys()->size(), 3u);
    EXPECT_EQ(fresh.StoredValues()->size(), 2u);

    ProgressDictionary holding;
    holding["kept"] = {"kept", 1, 1, 1};
    // With content already in the map the same text takes nothing away: the old entry stays and
    // the console stays silent.
    ASSERT_TRUE(platform::fromJsonOverwrite(text, holding));
    EXPECT_EQ(keysInOrder(holding), std::vector<std::string>{"kept"});
    EXPECT_EQ(console.joined(), "");
}

TEST(SerializableDictionary, AMissingArrayLeavesTheMapAsItWas) {
    ProgressDictionary dictionary;
    dictionary["kept"] = {};
    ASSERT_TRUE(platform::fromJsonOverwrite(R"({"m_keys":["a"]})", dictionary));
    EXPECT_EQ(keysInOrder(dictionary), std::vector<std::string>{"kept"});
    // A null array counts like an absent one: the read succeeds and the entry stays.
    ASSERT_TRUE(platform::fromJsonOverwrite(R"({"m_keys":["a"],"m_values":null})", dictionary));
    EXPECT_EQ(keysInOrder(dictionary), std::vector<std::string>{"kept"});
}

TEST(SerializableDictionary, ADuplicatedKeyKeepsItsLastValueInItsFirstPlace) {
    // The pairs are applied in order: L0011 gets 1, L0021 gets 2, then the third pair overwrites
    // L0011 with 3 without moving it behind L0021.
    const auto dictionary = platform::fromJson<ProgressDictionary>(
        R"({"m_keys":["L0011","L0021","L0011"],"m_values":[{"stepDuration":1},)"
        R"({"stepDuration":2},{"stepDuration":3}]})");
    ASSERT_TRUE(dictionary);
    EXPECT_EQ(keysInOrder(*dictionary), (std::vector<std::string>{"L0011", "L0021"}));
    EXPECT_EQ(dictionary->at("L0011").stepDuration, 3);
}

TEST(SerializableDictionary, SerializingAgainReplacesTheArrays) {
    ProgressDictionary dictionary;
    dictionary["a"] = {"a", 1, 1, 1};
    dictionary["b"] = {"b", 1, 1, 1};
    (void)platform::toJson(dictionary);
    // The write above filled the arrays with a and b. The next one has to show the removal, the
    // new key and the edited count, so nothing of those arrays may survive it.
    dictionary.Remove("a");
    dictionary["c"] = {"c", 2, 2, 2};
    dictionary["b"].stepCount = 5;
    EXPECT_EQ(platform::toJson(dictionary),
              R"({"m_keys":["b","c"],"m_values":[{"stepName":"b","stepCount":5,"stepDuration":1,)"
              R"("status":1},{"stepName":"c","stepCount":2,"stepDuration":2,"status":2}]})");
    EXPECT_EQ(*dictionary.StoredKeys(), (std::vector<std::string>{"b", "c"}));
}

TEST(SerializableDictionary, WritingAConstDictionaryLeavesItsArraysAlone) {
    ProgressDictionary dictionary;
    dictionary["a"] = {};
    // Through a const reference the text is made without storing anything in the dictionary, so
    // StoredKeys() is still unset afterwards.
    const ProgressDictionary& view = dictionary;
    EXPECT_EQ(platform::toJson(view),
              R"({"m_keys":["a"],"m_values":[{"stepName":"","stepCount":0,"stepDuration":0,)"
              R"("status":0}]})");
    EXPECT_FALSE(dictionary.StoredKeys());
}

TEST(SerializableDictionary, MalformedStoredTextChangesNothing) {
    ProgressDictionary dictionary;
    dictionary["kept"] = {"kept", 1, 2, 3};
    // One key and one record would pair up; the read fails only because stepCount is an int and
    // the text gives it a string.
    const auto result =
        platform::fromJsonOverwrite(R"({"m_keys":["a"],"m_values":[{"stepCount":"x"}]})", dictionary);
    EXPECT_FALSE(result);
    // The error gives the path to the field, with the position in the array.
    EXPECT_NE(result.error.find("m_values[0].stepCount"), std::string::npos) << result.error;
    EXPECT_EQ(keysInOrder(dictionary), std::vector<std::string>{"kept"});
    // A failed read does not leave arrays behind either, unlike mismatched ones, which stay as
    // read.
    EXPECT_FALSE(dictionary.StoredKeys());
}

TEST(SerializableDictionary, AddingAnExistingKeyIsReportedAndKeepsTheValue) {
    platform::ConsoleCapture console;
    ProgressDictionary dictionary;
    EXPECT_TRUE(dictionary.Add("L0011", {"L001", 1, 10, 1}));
    // A refused Add returns false and logs instead of throwing. The pair form below does the same,
    // hence the two reports counted.
    EXPECT_FALSE(dictionary.Add("L0011", {"L001", 1, 99, 1}));
    EXPECT_FALSE(dictionary.Add({"L0011", {}}));
    EXPECT_EQ(dictionary.at("L0011").stepDuration, 10);
    EXPECT_EQ(console.count("An item with the same key has already been added. Key: 'L0011'"), 2u);
    EXPECT_TRUE(console.contains(platform::LogChannel::Error, "SerializableDictionary"));
}

TEST(SerializableDictionary, MapOperations) {
    ProgressDictionary dictionary;
    EXPECT_FALSE(dictionary.IsReadOnly());
    dictionary["b"] = {"b", 1, 0, 0};  // the writing indexer adds
    dictionary.Add("a", {"a", 2, 0, 0});
    dictionary["b"].stepCount = 3;  // and replaces in place
    EXPECT_EQ(dictionary.Count(), 2u);
    EXPECT_TRUE(dictionary.ContainsKey("a"));
    EXPECT_FALSE(dictionary.ContainsKey("z"));

    PlayerProgress found;
    EXPECT_TRUE(dictionary.TryGetValue("b", found));
    EXPECT_EQ(found.stepCount, 3);
    // `found` still holds "b" with a stepCount of 3 here; a miss resets it to a default record, so
    // an old result cannot pass for a new one.
    EXPECT_FALSE(dictionary.TryGetValue("z", found));
    EXPECT_EQ(found, PlayerProgress{});
    EXPECT_EQ(dictionary.Find("z"), nullptr);
    ASSERT_NE(dictionary.Find("a"), nullptr);
    EXPECT_EQ(dictionary.Find("a")->stepCount, 2);
    // Of the lookups only at() throws for an absent key; Find() gives null and TryGetValue()
    // false.
    EXPECT_THROW(static_cast<void>(dictionary.at("z")), std::out_of_range);

    EXPECT_TRUE(dictionary.Contains({"a", {"a", 2, 0, 0}}));
    EXPECT_FALSE(dictionary.Contains({"a", {"a", 9, 0, 0}}));
    // The key matches but the value does not (9 against 2), so nothing is removed and "a" is still
    // listed below.
    EXPECT_FALSE(dictionary.Remove({"a", {"a", 9, 0, 0}}));
    EXPECT_EQ(dictionary.Keys(), (std::vector<std::string>{"b", "a"}));
    EXPECT_EQ(dictionary.Values()[1].stepName, "a");

    std::vector<ProgressDictionary::KeyValuePair> copied(1);
    // Two entries copied from position 1 make the vector grow from 1 element to 3; element 0 is
    // left in front of them.
    EXPECT_TRUE(dictionary.CopyTo(copied, 1));
    ASSERT_EQ(copied.size(), 3u);
    EXPECT_EQ(copied[1].first, "b");
    EXPECT_EQ(copied[2].first, "a");
    {
        platform::ConsoleCapture console;
        // The vector has 3 elements, so a start of 4 would leave a gap before the first entry.
        EXPECT_FALSE(dictionary.CopyTo(copied, 4));
        EXPECT_TRUE(console.contains(platform::LogChannel::Error, "past the end"));
    }

    EXPECT_TRUE(dictionary.Remove("b"));
    EXPECT_FALSE(dictionary.Remove("b"));
    dictionary["b"] = {};  // a re-added key goes to the end
    EXPECT_EQ(dictionary.Keys(), (std::vector<std::string>{"a", "b"}));
    EXPECT_TRUE(dictionary.Remove({"a", {"a", 2, 0, 0}}));
    dictionary.Clear();
    EXPECT_EQ(dictionary.Count(), 0u);
    EXPECT_EQ(dictionary.begin(), dictionary.end());
}

TEST(SerializableDictionary, ValuesStayPutWhileTheMapGrowsAndCopiesAreIndependent) {
    SerializableDictionary<int, std::string> dictionary;
    dictionary[0] = "zero";
    // Taken before 999 more entries are added. The equal pointer afterwards shows that growth does
    // not relocate values, so a result of Find() can be kept while adding.
    std::string* zero = dictionary.Find(0);
    for (int i = 1; i < 1000; ++i) dictionary[i] = std::to_string(i);
    EXPECT_EQ(zero, dictionary.Find(0));

    auto copy = dictionary;
    copy[0] = "changed";
    copy.Remove(1);
    EXPECT_EQ(dictionary.at(0), "zero");
    EXPECT_TRUE(dictionary.ContainsKey(1));
    // The original had 1000 entries and the copy lost key 1. Changing key 0 replaced its value in
    // place, so it is still the first.
    EXPECT_EQ(copy.Count(), 999u);
    EXPECT_EQ(copy.Keys().front(), 0);

    auto moved = std::move(copy);
    moved[5] = "five";  // the index still works after a move
    EXPECT_EQ(moved.at(5), "five");
    EXPECT_EQ(platform::toJson(SerializableDictionary<int, std::string>{}), R"({"m_keys":[],"m_values":[]})");
}

}  // namespace
}  // namespace NuvixUtils
