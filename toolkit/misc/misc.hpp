#pragma once
// Small helpers of the toolkit: random values, time texts and clocks, the letter numeral
// (base 25, A = 0 ... Y = 24, least significant digit first), a tamper-evident encoding of
// ids, string scramblers and Base64.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "toolkit/misc/misc_clock.hpp"

namespace toolkit {

class Misc {
public:
    Misc() = delete;

    // EncodeID multipliers: every one is a two-letter numeral. 25 is left out because it
    // divides every higher digit's weight and would let most edits of a text pass.
    static constexpr std::int32_t kEncodeIdMultiplierMin = 26;
    static constexpr std::int32_t kEncodeIdMultiplierMax = 624;
    // Added to an id before encoding; 2^31 makes every 32-bit id encodable.
    static constexpr std::int64_t kEncodeIdOffset = 2147483648LL;
    // encodeString's multiplier of the byte sum; odd, so every sum gives its own start.
    static constexpr std::uint32_t kEncodeStringMultiplier = 31;
    // encodeStr's byte shifts. Each is at most 42, so every shifted Base64 character
    // ('+' = 43 ... 'z' = 122) stays a single-byte character.
    static constexpr std::array<std::uint8_t, 10> encodeOffsets = {7, 19, 3, 31, 11, 23, 5, 37, 13, 29};

    // --- Random values: one shared generator, seeded from the clock on first use. ---
    static void seedRandom(std::uint32_t seed);  // makes every later draw reproducible
    // Uniform in [min, max], both ends included; min when max < min.
    static int getRandomBetween(int min, int max);
    static std::string generateRandomString(int length);  // letters A to Y
    static std::string generateRandomID(int length);      // letters A to Z
    // howmany distinct values from [min, max]; empty when the range holds fewer.
    static std::vector<int> getRandomNumbers(int min, int max, int howmany);
    // An index drawn in proportion to its weight (negative weights count as 0);
    // 0 when no weight is positive.
    static int getRandomAccordingToWeights(std::span<const int> weights);
    static bool isInArray(std::span<const int> array, int value);

    // --- Time texts of a number of seconds, truncated to whole seconds. ---
    static std::string getTimeInString(float second);      // MM:SS, minutes unlimited
    static std::string getLongTimeInString(float second);  // HH:MM:SS

    // --- Clocks. ---
    // The clock set here wins; nullptr goes back to the default: the current engine's clock
    // while an engine exists, the device's otherwise. The caller keeps the clock alive.
    static void setClock(const MiscClock* clock);
    static const MiscClock& clock();
    // Whole seconds / milliseconds since 2020-01-01 00:00 local time.
    static std::int32_t getCurrentSecond();
    static std::int32_t getCurrentSecondForTimeManager();
    static std::int64_t getCurrentMilliSecond();
    static std::int64_t ElapsedTime();  // milliseconds since boot on Android, 0 elsewhere

    // --- Letter numeral and ids. ---
    static std::string Int64ToString(std::int64_t value);      // empty for 0 and below
    static std::int64_t StringToInt64(std::string_view text);  // characters not checked
    // A new text for the same id each time (a random multiplier leads it).
    static std::string EncodeID(std::int32_t id);
    // The id back, or -1 for a text EncodeID did not write or that was altered.
    static std::int32_t DecodeID(std::string_view text);

    // --- Scramblers. ---
    // One-way scramble of a key name, as capital letters A to Y.
    static std::string encodeString(std::string_view str, std::int32_t startValue);
    // Reversible scramble: a digit, then the shifted Base64 of str.
    static std::string encodeStr(std::string_view str);
    // The text encodeStr was given; nullopt when str is not such a scramble.
    static std::optional<std::string> decodeStr(std::string_view str);
    static std::string ToBase64(std::string_view input);
    // nullopt when input is not valid Base64 (blanks and line breaks are skipped).
    static std::optional<std::string> FromBase64(std::string_view input);

    // --- Others. ---
    // The given name(s): the first word, or the first two when there are three or more.
    static std::string getNameOnly(std::string_view playerName);
    static std::int64_t getFileSize(std::string_view filename);  // 0 if not a file
    static void Log(std::string_view text);                      // no effect
    static void logTime(std::string_view info = "");             // no effect
};

}  // namespace toolkit
