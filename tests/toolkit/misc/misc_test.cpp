/*
 * Checks the random draws of Misc and a few small helpers for arrays, names and files. The random
 * tests share one process-wide generator, which the fixture reseeds before each of them, so their
 * statistical bounds give the same outcome on every run with the same library. Bounds are still
 * set wide, so that a change of generator or seed should not break them. Requests that cannot be
 * met give a plain fallback value instead of an error.
 */
#include "toolkit/misc/misc.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <fstream>
#include <set>
#include <vector>

#include <unistd.h>

namespace toolkit {
namespace {

class MiscRandom : public ::testing::Test {
protected:
    void SetUp() override { Misc::seedRandom(20240611u); }
};

TEST_F(MiscRandom, GetRandomBetweenStaysInsideBothEnds) {
    std::set<int> seen;
    for (int i = 0; i < 300; ++i) {
        const int value = Misc::getRandomBetween(-1, 1);
        ASSERT_GE(value, -1);
        ASSERT_LE(value, 1);
        seen.insert(value);
    }
    EXPECT_EQ(seen, (std::set<int>{-1, 0, 1}));  // both ends are reachable

    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(Misc::getRandomBetween(3, 3), 3);
    }
    EXPECT_EQ(Misc::getRandomBetween(9, 2), 9);  // reversed ends: refused, min
}

TEST_F(MiscRandom, TheWholeIntRangeIsDrawnFromEvenly) {
    // Its width does not fit an int: a draw sized in int would overflow and stay on one side.
    int negative = 0;
    std::set<int> seen;
    for (int i = 0; i < 200; ++i) {
        const int value = Misc::getRandomBetween(INT_MIN, INT_MAX);
        negative += value < 0;
        seen.insert(value);
    }
    // About 100 of 200 draws should be negative, with a standard deviation near 7, so 60 and 140
    // lie more than five deviations away.
    EXPECT_GT(negative, 60);
    EXPECT_LT(negative, 140);
    // Among 2^32 possible values, 200 draws hardly ever repeat.
    EXPECT_GT(seen.size(), 190u);
}

TEST_F(MiscRandom, SeedingMakesDrawsReproducible) {
    std::vector<int> first;
    std::vector<int> second;
    // Reseeding with the same number must restart the sequence, whatever was drawn before.
    Misc::seedRandom(99u);
    for (int i = 0; i < 10; ++i) {
        first.push_back(Misc::getRandomBetween(0, 1000000));
    }
    Misc::seedRandom(99u);
    for (int i = 0; i < 10; ++i) {
        second.push_back(Misc::getRandomBetween(0, 1000000));
    }
    EXPECT_EQ(first, second);
}

TEST_F(MiscRandom, RandomLettersKeepToTheirAlphabets) {
    const std::string text = Misc::generateRandomString(2000);
    ASSERT_EQ(text.size(), 2000u);
    EXPECT_TRUE(std::all_of(text.begin(), text.end(), [](char c) { return c >= 'A' && c <= 'Y'; }));
    // Y is the last letter of this alphabet; finding it shows that the upper end is drawn too.
    // With 2000 letters, missing it by chance is practically impossible.
    EXPECT_NE(text.find('Y'), std::string::npos);

    const std::string id = Misc::generateRandomID(2000);
    ASSERT_EQ(id.size(), 2000u);
    // Ids use all 26 letters, one more than the random strings above.
    EXPECT_TRUE(std::all_of(id.begin(), id.end(), [](char c) { return c >= 'A' && c <= 'Z'; }));
    EXPECT_NE(id.find('Z'), std::string::npos);

    // A length of zero or less gives an empty text.
    EXPECT_EQ(Misc::generateRandomString(0), "");
    EXPECT_EQ(Misc::generateRandomID(-4), "");
}

TEST_F(MiscRandom, GetRandomNumbersDrawsDistinctValuesFromTheRange) {
    struct Case {
        int min;
        int max;
        int howmany;
    };
    // {1, 10, 10} and {-5, 5, 11} ask for every value in their range, the hardest case for
    // distinct draws. The last row has a width that does not fit an int.
    const Case cases[] = {{1, 10, 4}, {1, 10, 10}, {-5, 5, 11}, {7, 7, 1}, {INT_MIN, INT_MAX, 50}};
    for (const Case& c : cases) {
        const std::vector<int> numbers = Misc::getRandomNumbers(c.min, c.max, c.howmany);
        ASSERT_EQ(numbers.size(), static_cast<std::size_t>(c.howmany)) << c.min << ".." << c.max;
        // A set drops duplicates, so equal sizes mean that all values differ.
        EXPECT_EQ(std::set<int>(numbers.begin(), numbers.end()).size(), numbers.size());
        for (int n : numbers) {
            EXPECT_GE(n, c.min);
            EXPECT_LE(n, c.max);
        }
    }
}

TEST_F(MiscRandom, GetRandomNumbersRefusesWhatTheRangeCannotHold) {
    // More values than the range holds would otherwise draw forever.
    EXPECT_TRUE(Misc::getRandomNumbers(1, 3, 4).empty());
    // A reversed range holds nothing, so even one value is too many.
    EXPECT_TRUE(Misc::getRandomNumbers(5, 1, 1).empty());
    EXPECT_TRUE(Misc::getRandomNumbers(1, 10, 0).empty());
    EXPECT_TRUE(Misc::getRandomNumbers(1, 10, -2).empty());
}

TEST_F(MiscRandom, WeightsDecideTheIndex) {
    const std::vector<int> onlyMiddle{0, 5, 0};
    // A negative weight counts as zero. Added as it stands, it would make the total -3 and leave
    // nothing to draw from.
    const std::vector<int> negative{-5, 2};
    for (int i = 0; i < 50; ++i) {
        EXPECT_EQ(Misc::getRandomAccordingToWeights(onlyMiddle), 1);
        EXPECT_EQ(Misc::getRandomAccordingToWeights(negative), 1);
    }
    // With no positive weight there is nothing to choose by, and the answer is index 0. For an
    // empty list that is not a valid index, so a caller has to check the list first.
    EXPECT_EQ(Misc::getRandomAccordingToWeights({}), 0);
    EXPECT_EQ(Misc::getRandomAccordingToWeights(std::vector<int>{0, 0}), 0);

    const std::vector<int> oneToThree{1, 3};
    int ones = 0;
    constexpr int kDraws = 4000;
    for (int i = 0; i < kDraws; ++i) {
        // The index is 0 or 1, so the sum counts how often index 1 was drawn.
        ones += Misc::getRandomAccordingToWeights(oneToThree);
    }
    // Index 1 holds 3 of the total weight of 4, hence 0.75. The deviation over 4000 draws is about
    // 0.007, far inside the tolerance.
    EXPECT_NEAR(static_cast<double>(ones) / kDraws, 0.75, 0.05);

    // Weights whose sum exceeds 32 bits still split evenly.
    const std::vector<int> huge{INT_MAX, INT_MAX};
    std::set<int> seen;
    for (int i = 0; i < 100; ++i) {
        seen.insert(Misc::getRandomAccordingToWeights(huge));
    }
    EXPECT_EQ(seen, (std::set<int>{0, 1}));
}

TEST(Misc, IsInArray) {
    const std::vector<int> values{4, -2, 9};
    EXPECT_TRUE(Misc::isInArray(values, -2));
    EXPECT_FALSE(Misc::isInArray(values, 3));
    EXPECT_FALSE(Misc::isInArray({}, 0));
}

TEST(Misc, GetNameOnlyKeepsTheGivenNames) {
    struct Case {
        const char* full;
        const char* given;
    };
    // The text is split at single blanks. One part is kept whole, two parts keep the first, and
    // three or more keep the first two, so King is dropped as well as Byron.
    const Case cases[] = {
        {"Ada", "Ada"},
        {"Ada Byron", "Ada"},
        {"Ada Mary Byron", "Ada Mary"},
        {"Ada Mary King Byron", "Ada Mary"},
        {"", ""},
        {"Ada  Byron", "Ada "},  // two blanks make an empty middle part
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Misc::getNameOnly(c.full), c.given) << '"' << c.full << '"';
    }
}

TEST(Misc, GetFileSizeIsZeroForAnythingButAFile) {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("misc_test_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::filesystem::path file = dir / "data.bin";
    {
        // The inner block closes the stream, which flushes the 123 bytes before the size is read.
        std::ofstream out(file, std::ios::binary);
        out << std::string(123, 'x');
    }
    EXPECT_EQ(Misc::getFileSize(file.string()), 123);
    EXPECT_EQ(Misc::getFileSize((dir / "missing.bin").string()), 0);
    EXPECT_EQ(Misc::getFileSize(dir.string()), 0);
    EXPECT_EQ(Misc::getFileSize(""), 0);
    // The checks above do not end the test when they fail, so the directory is removed either way.
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace toolkit
