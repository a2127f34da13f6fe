/*
 * Checks the JSON of ad impression records in two forms: the general serializer's and the
 * container's own ToJson, which differ in how a whole-numbered revenue is written. Records go in
 * through the constructor or the setters, come out as exact text, and are read back to show that
 * both forms carry the same data.
 */
#include "gm/models/impression_data.hpp"

#include <gtest/gtest.h>

#include "gm/models/impression_data_container.hpp"
#include "platform/serial/record_json.hpp"

using NuvixGM::Models::ImpressionData;
using NuvixGM::Models::ImpressionDataContainer;

namespace {

// The texts are compared whole, so the order of the fields matters as well as their names. Here a
// revenue of 0 is written without a fraction, and an empty list still appears as [].
TEST(ImpressionDataTest, SerializesUnderOneLetterNamesWithMissingTextsEmpty) {
    ImpressionDataContainer container;
    container.impressionDataList.emplace_back("NaN", "", "Banner", 3, 0.0f, "");
    container.impressionDataList.emplace_back("applovin", "groupA", "Rewarded", 2, 0.75f, "11.2");
    EXPECT_EQ(platform::toJson(container),
              R"({"impressionDataList":[{"n":"NaN","g":"","f":"Banner","c":3,"r":0,"v":""},)"
              R"({"n":"applovin","g":"groupA","f":"Rewarded","c":2,"r":0.75,"v":"11.2"}]})");
    EXPECT_EQ(platform::toJson(ImpressionDataContainer{}), R"({"impressionDataList":[]})");
}

// ToJson gives whole revenues a fraction, 0.0 and 2.0 where the serializer writes 0, but leaves
// 1e+20 in exponent form, which already reads as a real number. A quote inside a text is escaped.
TEST(ImpressionDataTest, TheReportFieldWritesRevenueAsARealNumber) {
    ImpressionDataContainer container;
    container.impressionDataList.emplace_back("NaN", "", "Banner", 3, 0.0f, "");
    container.impressionDataList.emplace_back("applovin", "groupA", "Rewarded", 2, 0.75f, "11.2");
    container.impressionDataList.emplace_back("admob", "g\"q", "Native", 1, 2.0f, "");
    container.impressionDataList.emplace_back("big", "", "Banner", 1, 1e20f, "");
    const std::string json = container.ToJson();
    EXPECT_EQ(json, R"({"impressionDataList":[{"n":"NaN","g":"","f":"Banner","c":3,"r":0.0,"v":""},)"
                    R"({"n":"applovin","g":"groupA","f":"Rewarded","c":2,"r":0.75,"v":"11.2"},)"
                    R"({"n":"admob","g":"g\"q","f":"Native","c":1,"r":2.0,"v":""},)"
                    R"({"n":"big","g":"","f":"Banner","c":1,"r":1e+20,"v":""}]})");
    // The same records as the serializer reads them back.
    const auto back = platform::fromJson<ImpressionDataContainer>(json);
    // Both asserts stop the test before a missing result is dereferenced or a short list is
    // indexed.
    ASSERT_TRUE(back);
    ASSERT_EQ(back->impressionDataList.size(), 4u);
    // 0.75 has an exact binary form, so plain equality holds after the trip through text.
    EXPECT_EQ(back->impressionDataList[1].AdRevenue(), 0.75f);
    EXPECT_EQ(back->impressionDataList[2].AdGroupType(), "g\"q");
    EXPECT_EQ(ImpressionDataContainer{}.ToJson(), R"({"impressionDataList":[]})");
}

// Each property gets a value different from its neighbours, so two setters writing to the same
// field would show in the JSON.
TEST(ImpressionDataTest, PropertiesReadAndWriteTheFields) {
    ImpressionData data;
    data.SetAdNetwork("admob");
    data.SetAdGroupType("g");
    data.SetAdUnitFormat("Native");
    data.SetWatchCount(4);
    data.SetAdRevenue(1.5f);
    data.SetMopubSdkVersion("5.0");
    EXPECT_EQ(platform::toJson(data), R"({"n":"admob","g":"g","f":"Native","c":4,"r":1.5,"v":"5.0"})");
    const auto back = platform::fromJson<ImpressionData>(platform::toJson(data));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->AdUnitFormat(), "Native");
    EXPECT_EQ(back->WatchCount(), 4);
    EXPECT_EQ(back->AdRevenue(), 1.5f);
}

}  // namespace
