#include "runtime/utils/json.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstring>
#include <limits>
#include <new>
#include <system_error>
#include <utility>

#include "runtime/utils/json_parser.hpp"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace NuvixUtils {

using detail::JsonArena;
using detail::JsonMemberNode;
using detail::JsonNode;
using detail::JsonTree;
using TOKEN = Json::Parser::TOKEN;

namespace {

// Classes of single bytes; a byte from 0x80 up is part of a UTF-8 sequence
// and is looked at more closely only where white space matters.
constexpr std::uint8_t kSpace = 1;
constexpr std::uint8_t kBreak = 2;  // white space or one of {}[],:"
constexpr std::uint8_t kHigh = 4;

constexpr std::array<std::uint8_t, 256> kByteClasses = [] {
    std::array<std::uint8_t, 256> table{};
    for (int c = 0x09; c <= 0x0D; ++c) table[c] = kSpace | kBreak;
    table[' '] = kSpace | kBreak;
    for (char c : std::string_view("{}[],:\"")) table[static_cast<unsigned char>(c)] = kBreak;
    for (int c = 0x80; c < 0x100; ++c) table[c] = kHigh;
    return table;
}();

std::uint8_t classOf(char c) { return kByteClasses[static_cast<unsigned char>(c)]; }

// Bytes of the non-ASCII white-space character at `p` (p < end), or 0.
std::size_t unicodeSpaceLength(const char* p, const char* end) {
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    const std::size_t left = static_cast<std::size_t>(end - p);
    switch (u[0]) {
    case 0xC2:  // U+0085, U+00A0
        return left >= 2 && (u[1] == 0x85 || u[1] == 0xA0) ? 2 : 0;
    case 0xE1:  // U+1680
        return left >= 3 && u[1] == 0x9A && u[2] == 0x80 ? 3 : 0;
    case 0xE2:
        if (left < 3) return 0;
        if (u[1] == 0x80) {  // U+2000..U+200A, U+2028, U+2029, U+202F
            const bool space = (u[2] >= 0x80 && u[2] <= 0x8A) || u[2] == 0xA8 || u[2] == 0xA9 || u[2] == 0xAF;
            return space ? 3 : 0;
        }
        return u[1] == 0x81 && u[2] == 0x9F ? 3 : 0;  // U+205F
    case 0xE3:                                        // U+3000
        return left >= 3 && u[1] == 0x80 && u[2] == 0x80 ? 3 : 0;
    default:
        return 0;
    }
}

// Bytes of the UTF-8 character at `p` (p < end). A byte that does not start
// a well-formed sequence counts as a character of its own.
std::size_t charLength(const char* p, const char* end) {
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    const std::size_t left = static_cast<std::size_t>(end - p);
    const unsigned lead = u[0];
    auto continues = [&](std::size_t i, unsigned low = 0x80, unsigned high = 0xBF) {
        return i < left && u[i] >= low && u[i] <= high;
    };
    if (lead < 0x80) return 1;
    if (lead >= 0xC2 && lead <= 0xDF) return continues(1) ? 2 : 1;
    if (lead >= 0xE0 && lead <= 0xEF) {
        const unsigned low = lead == 0xE0 ? 0xA0 : 0x80;
        const unsigned high = lead == 0xED ? 0x9F : 0xBF;
        return continues(1, low, high) && continues(2) ? 3 : 1;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        const unsigned low = lead == 0xF0 ? 0x90 : 0x80;
        const unsigned high = lead == 0xF4 ? 0x8F : 0xBF;
        return continues(1, low, high) && continues(2) && continues(3) ? 4 : 1;
    }
    return 1;
}

bool isUnicodeSpace(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

// The parser's copy of the text is followed by this many backslashes: a
// string scan stops at the first of them at the latest, and no scan of 16
// bytes at a time reads past the copy.
constexpr std::size_t kPadding = 64;

// The first '"' or '\' from p on; the padding ends the search. Strings are
// mostly long plain runs, so they are searched many bytes at a time.
[[gnu::always_inline]] inline char* findQuoteOrBackslash(char* p) {
#if defined(__SSE2__)
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i backslash = _mm_set1_epi8('\\');
    auto hits = [&](const char* at) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
        return static_cast<unsigned>(
            _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(chunk, quote), _mm_cmpeq_epi8(chunk, backslash))));
    };
    // Names and short texts end within 16 bytes; longer texts go 32 at a time.
    if (const unsigned first = hits(p); first != 0) return p + std::countr_zero(first);
    for (p += 16;; p += 32) {
        const std::uint32_t found = hits(p) | (hits(p + 16) << 16);
        if (found != 0) return p + std::countr_zero(found);
    }
#else
    if constexpr (std::endian::native == std::endian::little) {
        constexpr std::uint64_t ones = 0x0101010101010101ull;
        constexpr std::uint64_t highs = 0x8080808080808080ull;
        for (;;) {
            std::uint64_t word;
            std::memcpy(&word, p, 8);
            const std::uint64_t q = word ^ (ones * '"');
            const std::uint64_t b = word ^ (ones * '\\');
            // The lowest flagged byte is always a real hit.
            const std::uint64_t hits = (((q - ones) & ~q) | ((b - ones) & ~b)) & highs;
            if (hits != 0) return p + (std::countr_zero(hits) >> 3);
            p += 8;
        }
    }
    while (*p != '"' && *p != '\\') ++p;
    return p;
#endif
}

// The first byte after p (white space itself) that is not ASCII white
// space; the padding ends the search. Indentation makes runs of many spaces, of varying length:
// 32 bytes at a time take most of them in one step.
[[gnu::always_inline]] inline char* skipAsciiSpace(char* p) {
    if (!(classOf(p[1]) & kSpace)) return p + 1;  // a single space, as after a colon
#if defined(__SSE2__)
    const __m128i space = _mm_set1_epi8(' ');
    const __m128i controlBias = _mm_set1_epi8(static_cast<char>(0x80 - 0x09));
    const __m128i controlLimit = _mm_set1_epi8(static_cast<char>(0x80 + 5));  // U+0009..U+000D
    auto spaces = [&](const char* at) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
        return static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(
            _mm_cmpeq_epi8(chunk, space), _mm_cmplt_epi8(_mm_add_epi8(chunk, controlBias), controlLimit))));
    };
    for (;;) {
        const std::uint32_t others = ~(spaces(p) | (spaces(p + 16) << 16));
        if (others != 0) return p + std::countr_zero(others);
        p += 32;
    }
#else
    while (classOf(*p) & kSpace) ++p;
    return p;
#endif
}

// skipAsciiSpace for the runs between members and items. In indented text
// the run before each member of an object (a newline and the indentation) is
// as long as the one before the previous member: `guess` keeps that length,
// and a run of exactly that length is taken without waiting for the bytes to
// be counted, so that reading the next token need not wait for the scan.
[[gnu::always_inline]] inline char* skipIndentation(char* p, std::uint8_t& guess) {
#if defined(__SSE2__)
    const __m128i space = _mm_set1_epi8(' ');
    const __m128i controlBias = _mm_set1_epi8(static_cast<char>(0x80 - 0x09));
    const __m128i controlLimit = _mm_set1_epi8(static_cast<char>(0x80 + 5));  // U+0009..U+000D
    auto spaces = [&](const char* at) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
        return static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_or_si128(
            _mm_cmpeq_epi8(chunk, space), _mm_cmplt_epi8(_mm_add_epi8(chunk, controlBias), controlLimit))));
    };
    const std::uint32_t found = spaces(p) | (spaces(p + 16) << 16);
    // guess is 1..31: that many white-space bytes, then another byte.
    const std::uint32_t window = (std::uint32_t{2} << guess) - 1;
    if ((found & window) == (window >> 1)) [[likely]]
        return p + guess;
    char* const stop = ~found != 0 ? p + std::countr_zero(~found) : skipAsciiSpace(p + 31);
    // The run before a closing bracket is one level shallower: the next
    // sibling's members stand where the last ones did.
    if (*stop != '}' && *stop != ']') {
        const auto length = static_cast<std::uint32_t>(stop - p);
        guess = static_cast<std::uint8_t>(length < 32 ? length : 1);
    }
    return stop;
#else
    (void)guess;
    return skipAsciiSpace(p);
#endif
}

// Names of up to this many bytes have their length guessed (see ParseName).
constexpr std::uint8_t kGuessedNameBytes = 16;

// Whether the name at p is exactly `length` bytes long, followed by its
// closing quote, with no escape in it.
[[gnu::always_inline]] inline bool nameHasLength(const char* p, std::uint32_t length) {
#if defined(__SSE2__)
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const auto quotes =
        static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, _mm_set1_epi8('"'))));
    const auto backslashes =
        static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, _mm_set1_epi8('\\'))));
    const std::uint32_t bit = std::uint32_t{1} << length;
    return ((quotes | backslashes) & (bit - 1)) == 0 && (quotes & bit) != 0;
#else
    (void)p;
    (void)length;
    return false;
#endif
}

// Whether a word that began before p ends at p: at the end of the text, a
// word break or a non-ASCII white-space character.
bool wordEndsAt(const char* p, const char* end) {
    if (p == end) return true;
    const std::uint8_t c = classOf(*p);
    return (c & kBreak) || ((c & kHigh) && unicodeSpaceLength(p, end) != 0);
}

// The literal word true, false or null at p (p < end), as NextToken reads
// it, with its length; NONE when another word stands there. The padding
// makes the look ahead safe.
struct Literal {
    TOKEN token;
    int length;
};
[[gnu::always_inline]] inline Literal literalAt(const char* p, const char* end) {
    if (std::memcmp(p, "null", 4) == 0 && wordEndsAt(p + 4, end)) return {TOKEN::NULL_, 4};
    if (std::memcmp(p, "true", 4) == 0 && wordEndsAt(p + 4, end)) return {TOKEN::TRUE, 4};
    if (std::memcmp(p, "false", 5) == 0 && wordEndsAt(p + 5, end)) return {TOKEN::FALSE, 5};
    return {TOKEN::NONE, 0};
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Writes the UTF-8 of a code point and returns the end; a surrogate gets
// the same 3-byte form as any other code unit of its range (generalized UTF-8).
char* writeUtf8(char* out, char32_t c) {
    if (c < 0x80) {
        *out++ = static_cast<char>(c);
    } else if (c < 0x800) {
        *out++ = static_cast<char>(0xC0 | (c >> 6));
        *out++ = static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        *out++ = static_cast<char>(0xE0 | (c >> 12));
        *out++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (c & 0x3F));
    } else {
        *out++ = static_cast<char>(0xF0 | (c >> 18));
        *out++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        *out++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (c & 0x3F));
    }
    return out;
}

// Text in the parser's copy, which the tree owns.
JsonNode textNode(const char* data, std::size_t size) {
    JsonNode node;
    node.kind = JsonKind::Text;
    node.text = size == 0 ? "" : data;
    node.size = static_cast<std::uint32_t>(size);
    return node;
}

JsonNode intNode(std::int64_t value) {
    JsonNode node;
    node.integer = value;
    node.kind = JsonKind::Int;
    return node;
}

JsonNode doubleNode(double value) {
    JsonNode node;
    node.number = value;
    node.kind = JsonKind::Double;
    return node;
}

JsonNode boolNode(bool value) {
    JsonNode node;
    node.boolean = value;
    node.kind = JsonKind::Bool;
    return node;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Up to eight ASCII digits at once (little-endian words): the digits at the
// start of the word are counted and converted together, without a branch
// per digit.
std::uint32_t eightDigitsValue(std::uint64_t word) {
    word = (word & 0x0F0F0F0F0F0F0F0Full) * 2561 >> 8;
    word = (word & 0x00FF00FF00FF00FFull) * 6553601 >> 16;
    return static_cast<std::uint32_t>((word & 0x0000FFFF0000FFFFull) * 42949672960001ull >> 32);
}

constexpr std::uint64_t kSmallPowersOfTen[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};

// Appends up to `limit` digits from p to value and returns how many were
// taken. Reads up to 8 bytes beyond the digits, which the padding allows.
[[gnu::always_inline]] inline int takeDigits(char*& p, std::uint64_t& value, int limit) {
    int taken = 0;
    if constexpr (std::endian::native == std::endian::little) {
        while (taken < limit) {
            std::uint64_t word;
            std::memcpy(&word, p, 8);
            // Bytes 0x30..0x39 become 0x33; a carry out of a non-digit byte
            // only disturbs the bytes after it.
            const std::uint64_t marks = ((word & 0xF0F0F0F0F0F0F0F0ull) |
                                         (((word + 0x0606060606060606ull) & 0xF0F0F0F0F0F0F0F0ull) >> 4)) ^
                                        0x3333333333333333ull;
            int count = marks == 0 ? 8 : std::countr_zero(marks) >> 3;
            count = std::min(count, limit - taken);
            if (count == 0) break;
            // The digits moved to the top of the word; the bytes below read as leading zeros.
            value = value * kSmallPowersOfTen[count] + eightDigitsValue(word << (8 * (8 - count)));
            p += count;
            taken += count;
            if (count < 8) break;
        }
        return taken;
    }
    while (taken < limit && isDigit(*p)) {
        value = value * 10 + static_cast<unsigned>(*p++ - '0');
        ++taken;
    }
    return taken;
}

constexpr double kExactPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                        1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                        1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
// Powers of ten from 1e-64 to 1e64, each rounded once to extended precision.
constexpr int kLongPowerRange = 64;
constexpr long double kLongPowersOfTen[] = {
    1e-64L, 1e-63L, 1e-62L, 1e-61L, 1e-60L, 1e-59L, 1e-58L, 1e-57L, 1e-56L, 1e-55L, 1e-54L, 1e-53L, 1e-52L,
    1e-51L, 1e-50L, 1e-49L, 1e-48L, 1e-47L, 1e-46L, 1e-45L, 1e-44L, 1e-43L, 1e-42L, 1e-41L, 1e-40L, 1e-39L,
    1e-38L, 1e-37L, 1e-36L, 1e-35L, 1e-34L, 1e-33L, 1e-32L, 1e-31L, 1e-30L, 1e-29L, 1e-28L, 1e-27L, 1e-26L,
    1e-25L, 1e-24L, 1e-23L, 1e-22L, 1e-21L, 1e-20L, 1e-19L, 1e-18L, 1e-17L, 1e-16L, 1e-15L, 1e-14L, 1e-13L,
    1e-12L, 1e-11L, 1e-10L, 1e-9L,  1e-8L,  1e-7L,  1e-6L,  1e-5L,  1e-4L,  1e-3L,  1e-2L,  1e-1L,  1e0L,
    1e1L,   1e2L,   1e3L,   1e4L,   1e5L,   1e6L,   1e7L,   1e8L,   1e9L,   1e10L,  1e11L,  1e12L,  1e13L,
    1e14L,  1e15L,  1e16L,  1e17L,  1e18L,  1e19L,  1e20L,  1e21L,  1e22L,  1e23L,  1e24L,  1e25L,  1e26L,
    1e27L,  1e28L,  1e29L,  1e30L,  1e31L,  1e32L,  1e33L,  1e34L,  1e35L,  1e36L,  1e37L,  1e38L,  1e39L,
    1e40L,  1e41L,  1e42L,  1e43L,  1e44L,  1e45L,  1e46L,  1e47L,  1e48L,  1e49L,  1e50L,  1e51L,  1e52L,
    1e53L,  1e54L,  1e55L,  1e56L,  1e57L,  1e58L,  1e59L,  1e60L,  1e61L,  1e62L,  1e63L,  1e64L};

// mantissa * 10^exponent correctly rounded, when that is quick to get;
// false sends the number to the full conversion. Up to 2^53 with an exact
// power of ten it is one rounding (Clinger's fast path). Longer mantissas
// (full-precision output has 17 digits) go through 64-bit extended
// precision: the power of ten and the product are each rounded once, so the
// product lies within 2 units of its last place from the exact value, and
// when no point halfway between two doubles is within 3 units of it, both
// round to the same double.
bool quickDecimal(std::uint64_t mantissa, std::int64_t exponent, double& result) {
    if (mantissa <= (std::uint64_t{1} << 53) && exponent >= -22 && exponent <= 22) {
        const auto m = static_cast<double>(mantissa);
        result = exponent < 0 ? m / kExactPowersOfTen[-exponent] : m * kExactPowersOfTen[exponent];
        return true;
    }
    if constexpr (std::numeric_limits<long double>::digits == 64 && sizeof(long double) >= 10) {
        if (exponent >= -kLongPowerRange && exponent <= kLongPowerRange) {
            const long double r =
                static_cast<long double>(mantissa) * kLongPowersOfTen[exponent + kLongPowerRange];
            std::uint64_t significand;  // x87 layout: the 64-bit significand comes first
            std::memcpy(&significand, &r, sizeof significand);
            const unsigned belowDouble = significand & 0x7FF;  // the 11 bits a double drops
            if (belowDouble >= 0x400 - 3 && belowDouble <= 0x400 + 3) return false;
            result = static_cast<double>(r);
            return true;
        }
    }
    return false;
}

// A word without ".": [sign] digits [(e|E) [sign] digits] [sign], one sign
// at most before or after, and an exponent only where the value stays whole.
// 0 when the word is no such number or does not fit in 64 bits.
std::int64_t integerFromWord(std::string_view word) {
    const char* p = word.data();
    const char* const end = p + word.size();
    bool negative = false;
    bool signed_ = false;
    if (p != end && (*p == '-' || *p == '+')) {
        negative = *p == '-';
        signed_ = true;
        ++p;
    }
    const char* digits = p;
    while (p != end && isDigit(*p)) ++p;
    const char* digitsEnd = p;
    if (digits == digitsEnd) return 0;

    std::int64_t exponent = 0;
    if (p != end && (*p == 'e' || *p == 'E')) {
        const char* q = p + 1;
        bool exponentNegative = false;
        if (q != end && (*q == '+' || *q == '-')) exponentNegative = *q++ == '-';
        const char* exponentDigits = q;
        for (; q != end && isDigit(*q); ++q) {
            if (exponent < 1'000'000) exponent = exponent * 10 + (*q - '0');
        }
        if (q == exponentDigits) return 0;
        if (exponentNegative) exponent = -exponent;
        p = q;
    }
    if (p != end && (*p == '+' || *p == '-') && !signed_) negative = *p++ == '-';
    if (p != end) return 0;

    while (digits != digitsEnd && *digits == '0') ++digits;
    if (digits == digitsEnd) return 0;
    while (digitsEnd[-1] == '0') {
        --digitsEnd;
        ++exponent;
    }
    if (exponent < 0) return 0;  // a fraction is left
    if ((digitsEnd - digits) + exponent > 19) return 0;
    std::uint64_t value = 0;
    for (const char* d = digits; d != digitsEnd; ++d) {
        value = value * 10 + static_cast<unsigned>(*d - '0');
    }
    for (std::int64_t i = 0; i < exponent; ++i) {
        if (value > std::numeric_limits<std::uint64_t>::max() / 10) return 0;
        value *= 10;
    }
    const std::uint64_t limit = negative ? std::uint64_t{1} << 63 : (std::uint64_t{1} << 63) - 1;
    if (value > limit) return 0;
    return negative ? static_cast<std::int64_t>(0 - value) : static_cast<std::int64_t>(value);
}

// Whether a decimal number out of double range is too small rather than too
// large: its first significant digit stands after the point.
bool isTinyMagnitude(const char* p, const char* end) {
    if (p != end && (*p == '-' || *p == '+')) ++p;
    std::int64_t magnitude = 0;
    bool seenDigit = false;
    bool afterPoint = false;
    for (; p != end && (isDigit(*p) || *p == '.'); ++p) {
        if (*p == '.') {
            afterPoint = true;
        } else if (!seenDigit && *p == '0') {
            if (afterPoint) --magnitude;
        } else {
            if (!seenDigit && afterPoint) --magnitude;
            seenDigit = true;
            if (!afterPoint) ++magnitude;
        }
    }
    if (p != end && (*p == 'e' || *p == 'E')) {
        ++p;
        bool negative = false;
        if (p != end && (*p == '+' || *p == '-')) negative = *p++ == '-';
        std::int64_t exponent = 0;
        for (; p != end && isDigit(*p); ++p) {
            if (exponent < 1'000'000) exponent = exponent * 10 + (*p - '0');
        }
        magnitude += negative ? -exponent : exponent;
    }
    return magnitude <= 0;
}

// A word with ".": [sign] digits "." digits [(e|E) [sign] digits] [sign],
// culture-independent. 0.0 when it does not convert; too small a number
// gives 0.0 and too large one gives 0.0 as well (no infinities).
double doubleFromWord(std::string_view word) {
    const char* begin = word.data();
    const char* end = begin + word.size();
    bool negate = false;
    for (int attempt = 0; attempt < 2; ++attempt) {
        double value = 0.0;
        const auto [ptr, error] = std::from_chars(begin, end, value);
        if (ptr == end && ptr != begin) {
            if (error == std::errc{}) return negate ? -value : value;
            if (error == std::errc::result_out_of_range && isTinyMagnitude(begin, end)) {
                return (*begin == '-') != negate ? -0.0 : 0.0;
            }
            return 0.0;
        }
        // A sign after the number, when there is none before it.
        if (attempt > 0 || end - begin < 2 || (end[-1] != '-' && end[-1] != '+') || *begin == '-' ||
            *begin == '+') {
            break;
        }
        negate = end[-1] == '-';
        --end;
    }
    return 0.0;
}

JsonNode numberFromWord(std::string_view word) {
    const char* p = word.data();
    const char* const end = p + word.size();
    const bool negative = p != end && *p == '-';
    const char* digits = p + (negative ? 1 : 0);
    // Most numbers are plain integers that cannot overflow.
    if (end - digits > 0 && end - digits <= 18) {
        std::uint64_t value = 0;
        const char* d = digits;
        for (; d != end; ++d) {
            const unsigned digit = static_cast<unsigned>(static_cast<unsigned char>(*d) - '0');
            if (digit > 9) break;
            value = value * 10 + digit;
        }
        if (d == end) {
            const auto magnitude = static_cast<std::int64_t>(value);
            return intNode(negative ? -magnitude : magnitude);
        }
    }
    if (word.find('.') == std::string_view::npos) return intNode(integerFromWord(word));
    return doubleNode(doubleFromWord(word));
}

// A stack of trivially copyable entries, on the caller's stack frame until
// it outgrows that.
template <class T, std::size_t InlineCount>
class ScratchStack {
public:
    ScratchStack() = default;
    ScratchStack(const ScratchStack&) = delete;
    ScratchStack& operator=(const ScratchStack&) = delete;
    ~ScratchStack() {
        if (_data != inlineData()) ::operator delete(_data);
    }

    std::size_t size() const { return _size; }
    const T* from(std::size_t index) const { return _data + index; }
    // Built in place: assembling an entry elsewhere and copying it over
    // costs a store-forwarding stall per entry.
    template <class... Fields>
    void emplace(const Fields&... fields) {
        if (_size == _capacity) grow();
        new (_data + _size) T{fields...};
        ++_size;
    }
    void truncate(std::size_t size) { _size = size; }

private:
    T* inlineData() { return reinterpret_cast<T*>(_inline); }
    void grow() {
        const std::size_t capacity = _capacity * 2;
        T* data = static_cast<T*>(::operator new(capacity * sizeof(T)));
        std::memcpy(static_cast<void*>(data), _data, _size * sizeof(T));
        if (_data != inlineData()) ::operator delete(_data);
        _data = data;
        _capacity = capacity;
    }

    alignas(T) unsigned char _inline[InlineCount * sizeof(T)];
    T* _data = inlineData();
    std::size_t _size = 0;
    std::size_t _capacity = InlineCount;
};

// Room for the whole tree of a typical text in one chunk; a huge text grows
// the arena as it is read rather than claiming it all at once.
std::size_t arenaBytesFor(std::size_t textBytes) {
    return std::min(textBytes * 2 + 512, std::size_t{64} << 20);
}

}  // namespace

struct Json::Parser::Scratch {
    static constexpr std::size_t kGuessedMembers = 24;

    // What reading at one nesting depth guesses from the siblings before:
    // siblings share their indentation and mostly have the same names in
    // the same order.
    struct DepthGuesses {
        std::uint8_t indent;  // the last white-space run before a member or item
        std::array<std::uint8_t, kGuessedMembers + 1> nameLengths;  // kGuessedNameBytes: none
    };

    ScratchStack<JsonNode, 128> items;
    ScratchStack<JsonMemberNode, 64> members;
    // Rows are filled as the reading first gets that deep.
    std::array<DepthGuesses, MaxDepth + 1> guesses;
    int guessedDepth = 0;
};

JsonParseError::JsonParseError(const std::string& reason, std::size_t offset)
    : std::runtime_error("JSON parse error at byte " + std::to_string(offset) + ": " + reason),
      _offset(offset) {}

JsonValue Json::Deserialize(std::optional<std::string_view> json) {
    if (!json) return {};
    return Parser::Parse(*json);
}

JsonValue Json::Parser::Parse(std::string_view jsonString) {
    if (jsonString.size() >= UINT32_MAX) throw JsonParseError("text of 4 GiB or more", 0);
    Scratch scratch;
    Parser parser(jsonString, scratch);
    const JsonNode root = parser.ParseValue();
    return JsonTree::adopt(std::exchange(parser._arena, nullptr), root);
}

bool Json::Parser::IsWordBreak(char32_t c) noexcept {
    return isUnicodeSpace(c) || c == '{' || c == '}' || c == '[' || c == ']' || c == ',' || c == ':' ||
           c == '"';
}

Json::Parser::Parser(std::string_view jsonString, Scratch& scratch)
    : _arena(JsonArena::create(arenaBytesFor(jsonString.size()) + jsonString.size() + kPadding)),
      _scratch(scratch) {
    // The tree's texts stay in this copy, unescaped in place.
    char* const copy = _arena->allocateText(jsonString.size() + kPadding);
    if (!jsonString.empty()) std::memcpy(copy, jsonString.data(), jsonString.size());
    std::memset(copy + jsonString.size(), '\\', kPadding);
    json = {copy, copy, copy + jsonString.size()};
}

Json::Parser::~Parser() {
    if (_arena) JsonArena::destroy(_arena);
}

void Json::Parser::Fail(const char* reason, const char* at) const {
    throw JsonParseError(reason, static_cast<std::size_t>(at - json.begin));
}

void Json::Parser::EnterNesting() {
    if (++_depth > MaxDepth) {
        throw JsonParseError("objects and arrays nest deeper than " + std::to_string(MaxDepth) + " levels",
                             static_cast<std::size_t>(json.pos - json.begin));
    }
    if (_depth > _scratch.guessedDepth) {
        _scratch.guessedDepth = _depth;
        Scratch::DepthGuesses& row = _scratch.guesses[static_cast<std::size_t>(_depth)];
        row.indent = 1;
        row.nameLengths.fill(kGuessedNameBytes);
    }
}

void Json::Parser::EatWhitespace() {
    char* p = json.pos;
    if (p == json.end) {
        Fail(p == json.begin ? "empty text" : "text ends where a value or token is needed", p);
    }
    for (;;) {
        if (classOf(*p) & kSpace) p = skipAsciiSpace(p);  // stops at the padding at the latest
        if (p == json.end || !(classOf(*p) & kHigh)) break;
        const std::size_t length = unicodeSpaceLength(p, json.end);
        if (length == 0) break;
        p += length;
    }
    json.pos = p;
}

std::string_view Json::Parser::NextWord() {
    const char* const start = json.pos;
    char* p = json.pos;
    while (p != json.end) {
        const std::uint8_t c = classOf(*p);
        if ((c & kBreak) || ((c & kHigh) && unicodeSpaceLength(p, json.end) != 0)) break;
        ++p;  // bytes inside a multi-byte character never start white space
    }
    json.pos = p;
    return {start, static_cast<std::size_t>(p - start)};
}

TOKEN Json::Parser::NextToken() {
    // Compact text has no white space between tokens: look before eating.
    if (json.pos == json.end || (classOf(*json.pos) & (kSpace | kHigh))) {
        EatWhitespace();
        if (json.pos == json.end) return TOKEN::NONE;
    }
    switch (*json.pos) {
    case '{':
        return TOKEN::CURLY_OPEN;
    case '}':
        ++json.pos;
        return TOKEN::CURLY_CLOSE;
    case '[':
        return TOKEN::SQUARED_OPEN;
    case ']':
        ++json.pos;
        return TOKEN::SQUARED_CLOSE;
    case ',':
        ++json.pos;
        return TOKEN::COMMA;
    case '"':
        return TOKEN::STRING;
    case ':':
        return TOKEN::COLON;
    case '-':
    case '0':
    case '1':
    case '2':
    case '3':
    case '4':
    case '5':
    case '6':
    case '7':
    case '8':
    case '9':
        return TOKEN::NUMBER;
    default:
        break;
    }
    const std::string_view word = NextWord();
    if (word == "false") return TOKEN::FALSE;
    if (word == "true") return TOKEN::TRUE;
    if (word == "null") return TOKEN::NULL_;
    return TOKEN::NONE;
}

[[gnu::always_inline]] inline void Json::Parser::SkipChar() noexcept {
    if (json.pos == json.end) return;
    json.pos += static_cast<unsigned char>(*json.pos) < 0x80 ? 1 : charLength(json.pos, json.end);
}

[[gnu::always_inline]] inline JsonNode Json::Parser::ParseNumber() {
    // Plain integers and decimals straight from the text; anything else
    // (exponents on integers, trailing signs, junk) as a whole word. Digit
    // scans stop at the padding.
    char* const start = json.pos;
    const char* const end = json.end;
    char* p = start + (*start == '-' ? 1 : 0);
    const char* const digits = p;
    std::uint64_t value = 0;
    takeDigits(p, value, 18);
    const bool atBreak = p == end || (classOf(*p) & kBreak);
    if (atBreak && p != digits) {
        json.pos = p;
        const auto magnitude = static_cast<std::int64_t>(value);
        return intNode(start == digits ? magnitude : -magnitude);
    }
    if (*p == '.') {
        char* f = p + 1;
        std::uint64_t mantissa = value;
        int significant = value == 0 ? 0 : static_cast<int>(p - digits);
        if (mantissa == 0) {
            while (*f == '0') ++f;  // leading zeros count only in the exponent
        }
        takeDigits(f, mantissa, 19 - significant);
        const std::int64_t fractionDigits = f - p - 1;
        bool wellFormed = fractionDigits > 0;
        std::int64_t exponent = 0;
        if (*f == 'e' || *f == 'E') {
            char* e = f + 1;
            const bool negative = *e == '-';
            if (*e == '-' || *e == '+') ++e;
            const char* const exponentDigits = e;
            for (; isDigit(*e); ++e) {
                if (exponent < 100'000) exponent = exponent * 10 + (*e - '0');
            }
            wellFormed = wellFormed && e != exponentDigits;
            exponent = negative ? -exponent : exponent;
            f = e;
        }
        double number;
        if (wellFormed && (f == end || (classOf(*f) & kBreak)) &&
            quickDecimal(mantissa, exponent - fractionDigits, number)) {
            json.pos = f;
            return doubleNode(start == digits ? number : -number);
        }
        const auto [stop, error] = std::from_chars(start, end, number);
        if (error == std::errc{} && (stop == end || (classOf(*stop) & kBreak))) {
            json.pos = start + (stop - start);
            return doubleNode(number);
        }
    }
    return numberFromWord(NextWord());
}

// Strings without escapes are the rule: they stay where they stand in the
// copy and are read inline by their callers.
[[gnu::always_inline]] inline JsonNode Json::Parser::ParseString() {
    SkipChar();  // the opening quote, whatever character stands there
    char* const start = json.pos;
    char* const stop = findQuoteOrBackslash(start);
    if (*stop == '"') [[likely]] {  // the padding holds no quote
        json.pos = stop + 1;
        return textNode(start, static_cast<std::size_t>(stop - start));
    }
    if (stop != json.end) return ParseEscapedString(start, stop);
    // An unterminated string is what was collected up to the end.
    json.pos = stop;
    return textNode(start, static_cast<std::size_t>(stop - start));
}

// ParseString for a member name, whose length is guessed to be `guess`
// (the length of the name in the same place in the previous object at this
// depth). When the guess holds, the reading goes on from the end of the
// name without waiting for the scan that confirms it.
[[gnu::always_inline]] inline JsonNode Json::Parser::ParseName(std::uint8_t& guess) {
    char* const start = json.pos + 1;
    if (*json.pos == '"' && guess < kGuessedNameBytes && nameHasLength(start, guess)) [[likely]] {
        json.pos = start + guess + 1;
        return textNode(start, guess);
    }
    const bool quoted = *json.pos == '"';
    const JsonNode name = ParseString();
    // Only a plain name, closed by its quote, sets the next guess: an
    // escape would make the text shorter than the bytes it was read from.
    const std::ptrdiff_t bytes = json.pos - start - 1;
    const bool plain =
        quoted && bytes >= 0 && json.pos[-1] == '"' && name.size == static_cast<std::size_t>(bytes);
    guess = plain && bytes < kGuessedNameBytes ? static_cast<std::uint8_t>(bytes) : kGuessedNameBytes;
    return name;
}

// ParseByToken(NextToken()), dispatching once on the next character.
[[gnu::always_inline]] inline JsonNode Json::Parser::ParseValue() {
    if (json.pos != json.end && (classOf(*json.pos) & kSpace)) {  // ASCII white space, inline
        json.pos = skipAsciiSpace(json.pos);
        if (json.pos == json.end) return {};  // NONE
    }
    if (json.pos == json.end || (classOf(*json.pos) & kHigh)) {
        EatWhitespace();
        if (json.pos == json.end) return {};  // NONE
    }
    switch (*json.pos) {
    case '"':
        return ParseString();
    case '{':
        return ParseObject();
    case '[':
        return ParseArray();
    case '-':
    case '0':
    case '1':
    case '2':
    case '3':
    case '4':
    case '5':
    case '6':
    case '7':
    case '8':
    case '9':
        return ParseNumber();
    case '}':
    case ']':
    case ',':
        ++json.pos;  // consumed by the tokenizer, then none
        return {};
    case ':':
        return {};
    default: {
        const Literal literal = literalAt(json.pos, json.end);
        if (literal.token == TOKEN::NONE) return ParseByToken(NextToken());  // another word
        json.pos += literal.length;
        return ParseByToken(literal.token);
    }
    }
}

JsonNode Json::Parser::ParseByToken(TOKEN token) {
    switch (token) {
    case TOKEN::STRING:
        return ParseString();
    case TOKEN::NUMBER:
        return ParseNumber();
    case TOKEN::CURLY_OPEN:
        return ParseObject();
    case TOKEN::SQUARED_OPEN:
        return ParseArray();
    case TOKEN::TRUE:
        return boolNode(true);
    case TOKEN::FALSE:
        return boolNode(false);
    default:
        return {};
    }
}

// Padding after the text is neither a comma, a quote nor a bracket, so the
// fast paths below look at the next byte without checking for the end.
JsonNode Json::Parser::ParseObject() {
    EnterNesting();
    ++json.pos;  // the opening brace
    auto& members = _scratch.members;
    const std::size_t base = members.size();
    Scratch::DepthGuesses& guesses = _scratch.guesses[static_cast<std::size_t>(_depth)];
    for (;;) {
        // NextToken with its commas skipped; names, closing braces, commas
        // and ASCII white space are looked at directly.
        TOKEN token;
        for (;;) {
            while (*json.pos == ',') ++json.pos;
            const char c = *json.pos;
            if (c == '"') {
                token = TOKEN::STRING;
                break;
            }
            if (c == '}') {
                ++json.pos;
                token = TOKEN::CURLY_CLOSE;
                break;
            }
            if ((classOf(c) & kSpace) && json.pos != json.end) {
                json.pos = skipIndentation(json.pos, guesses.indent);
                if (json.pos == json.end) {
                    token = TOKEN::NONE;
                    break;
                }
                continue;
            }
            token = NextToken();  // fails at the end of the text, right after a comma
            if (token != TOKEN::COMMA) break;
        }
        if (token == TOKEN::NONE) break;
        if (token == TOKEN::CURLY_CLOSE) {
            const JsonNode map = JsonTree::map(*_arena, members.from(base), members.size() - base);
            members.truncate(base);
            --_depth;
            return map;
        }
        // Whatever the token, the name is read as a string.
        const std::size_t position = std::min(members.size() - base, Scratch::kGuessedMembers);
        const JsonNode name = ParseName(guesses.nameLengths[position]);
        if (*json.pos != ':') {
            if (NextToken() != TOKEN::COLON) break;
        }
        ++json.pos;  // the colon
        const JsonNode value = ParseValue();
        members.emplace(name.text, name.size, JsonTree::hashKey(name.text, name.size), value);
    }
    members.truncate(base);
    --_depth;
    return {};
}

JsonNode Json::Parser::ParseArray() {
    EnterNesting();
    ++json.pos;  // the opening bracket
    auto& items = _scratch.items;
    const std::size_t base = items.size();
    std::uint8_t& indent = _scratch.guesses[static_cast<std::size_t>(_depth)].indent;
    for (;;) {
        // NextToken with its commas skipped; values that start with a
        // character NextToken leaves in place, closing brackets, commas and
        // ASCII white space are looked at directly.
        while (*json.pos == ',') ++json.pos;
        if ((classOf(*json.pos) & kSpace) && json.pos != json.end) {
            json.pos = skipIndentation(json.pos, indent);
            if (json.pos == json.end) break;  // NONE
            continue;
        }
        JsonNode item;
        switch (*json.pos) {
        case ']':
            ++json.pos;
            {
                const JsonNode list = JsonTree::list(*_arena, items.from(base), items.size() - base);
                items.truncate(base);
                --_depth;
                return list;
            }
        case '"':  // tokens that NextToken would not consume
            item = ParseString();
            break;
        case '{':
            item = ParseObject();
            break;
        case '[':
            item = ParseArray();
            break;
        case '-':
        case '0':
        case '1':
        case '2':
        case '3':
        case '4':
        case '5':
        case '6':
        case '7':
        case '8':
        case '9':
            item = ParseNumber();
            break;
        default: {
            TOKEN token = TOKEN::NONE;
            if (json.pos != json.end) {
                const Literal literal = literalAt(json.pos, json.end);
                json.pos += literal.length;
                token = literal.token;
            }
            if (token == TOKEN::NONE) token = NextToken();
            while (token == TOKEN::COMMA) token = NextToken();
            if (token == TOKEN::SQUARED_CLOSE) {
                const JsonNode list = JsonTree::list(*_arena, items.from(base), items.size() - base);
                items.truncate(base);
                --_depth;
                return list;
            }
            if (token == TOKEN::NONE || token == TOKEN::COLON) {
                items.truncate(base);
                --_depth;
                return {};
            }
            item = ParseByToken(token);
            break;
        }
        }
        items.emplace(item);
    }
    items.truncate(base);
    --_depth;
    return {};
}

// Unescapes in place: the text of an escape is never shorter than what it
// stands for, so the output never overtakes the input.
JsonNode Json::Parser::ParseEscapedString(char* start, char* stop) {
    char* out = stop;  // [start, out) is the text so far
    // A \u low surrogate right after a \u high one joins it into one character.
    const char* joinAt = nullptr;
    char32_t high = 0;
    for (;;) {
        if (*stop == '"') {
            json.pos = stop + 1;
            break;
        }
        if (stop == json.end) {
            json.pos = stop;
            break;
        }
        json.pos = stop + 1;  // past the backslash
        if (json.pos == json.end) break;
        const char escape = *json.pos;
        switch (escape) {
        case '"':
        case '\\':
        case '/':
            *out++ = escape;
            ++json.pos;
            break;
        case 'b':
            *out++ = '\b';
            ++json.pos;
            break;
        case 'f':
            *out++ = '\f';
            ++json.pos;
            break;
        case 'n':
            *out++ = '\n';
            ++json.pos;
            break;
        case 'r':
            *out++ = '\r';
            ++json.pos;
            break;
        case 't':
            *out++ = '\t';
            ++json.pos;
            break;
        case 'u': {
            ++json.pos;
            const char32_t unit = ReadHexEscape();
            if (unit >= 0xDC00 && unit <= 0xDFFF && joinAt == out) {
                out = writeUtf8(out - 3, 0x10000 + ((high - 0xD800) << 10) + (unit - 0xDC00));
                joinAt = nullptr;
            } else {
                out = writeUtf8(out, unit);
                const bool isHigh = unit >= 0xD800 && unit <= 0xDBFF;
                joinAt = isHigh ? out : nullptr;
                high = unit;
            }
            break;
        }
        default:
            SkipChar();  // an unknown escape vanishes with its backslash
            break;
        }
        char* const run = json.pos;
        stop = findQuoteOrBackslash(run);
        const auto length = static_cast<std::size_t>(stop - run);
        std::memmove(out, run, length);
        out += length;
    }
    return textNode(start, static_cast<std::size_t>(out - start));
}

char32_t Json::Parser::ReadHexEscape() {
    const char* const escape = json.pos - 2;
    char32_t value = 0;
    bool hex = true;
    // Four characters are taken before they are judged.
    for (int i = 0; i < 4; ++i) {
        if (json.pos == json.end) Fail("text ends inside a \\u escape", escape);
        const int digit = hexValue(*json.pos);
        if (digit < 0) {
            hex = false;
        } else {
            value = value * 16 + static_cast<char32_t>(digit);
        }
        json.pos += charLength(json.pos, json.end);
    }
    if (!hex) Fail("\\u escape without four hexadecimal digits", escape);
    return value;
}

}  // namespace NuvixUtils
