/*
 * Checks the PNG writer by decoding its output with the independent test reader and comparing
 * pixels. A table of small images feeds the round trip test, and its gradient is used again to
 * look at the row filters. The other tests cover the row order of textures, refused input with its
 * console message, and a path that cannot be written. Tests that touch the disk work in a
 * per-process temporary directory and remove it at the end.
 */
#include "platform/render/png_writer.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <set>
#include <string>

#include "platform/core/console.hpp"
#include "platform/render/texture.hpp"
#include "png_reader.hpp"

using namespace platform;

namespace {

struct ImageCase {
    const char* name;
    int width;
    int height;
    // A plain function pointer, so the lambdas in the table must not capture anything.
    glm::u8vec4 (*pixel)(int x, int y);
};
// Found by GoogleTest through argument lookup, so a failing case is printed by name and not as raw
// bytes.
void PrintTo(const ImageCase& c, std::ostream* out) { *out << c.name; }

// The filter test takes the gradient as entry 2, so new images belong at the end.
const ImageCase kImages[] = {
    {"OnePixel", 1, 1, [](int, int) { return glm::u8vec4(12, 200, 7, 255); }},
    {"Solid", 64, 3, [](int, int) { return glm::u8vec4(40, 90, 230, 255); }},
    {"Gradient", 37, 23, [](int x, int y) { return glm::u8vec4(x * 7, y * 11, (x + y) * 3, 255 - x); }},
    {"Noise", 19, 17,
     [](int x, int y) {
         // The products are computed as int before the cast. With x up to 18 the larger is
         // 1329409674, which fits; x = 30 would overflow.
         const unsigned h = static_cast<unsigned>(x * 73856093) ^ static_cast<unsigned>(y * 19349663);
         return glm::u8vec4(h, h >> 8, h >> 16, h >> 24);
     }},
};

std::vector<glm::u8vec4> makePixels(const ImageCase& c) {
    std::vector<glm::u8vec4> pixels;
    for (int y = 0; y < c.height; ++y) {
        // Row by row with x fastest, the order the decoder returns, so the two vectors compare
        // directly.
        for (int x = 0; x < c.width; ++x) pixels.push_back(c.pixel(x, y));
    }
    return pixels;
}

std::filesystem::path tempFile(const std::string& name) {
    const auto dir =
        std::filesystem::temp_directory_path() / ("png_writer_test_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    return dir / name;
}

}  // namespace

class PngRoundTrip : public ::testing::TestWithParam<ImageCase> {};

TEST_P(PngRoundTrip, DecodesToThePixelsWithValidChunks) {
    const ImageCase& c = GetParam();
    const std::vector<glm::u8vec4> pixels = makePixels(c);
    const std::vector<std::uint8_t> bytes = encodePng(c.width, c.height, pixels);
    const png_test::Image img = png_test::decode(bytes);
    ASSERT_EQ(img.error, "");
    ASSERT_EQ(img.chunks.size(), 3u);
    EXPECT_EQ(img.chunks[0].type, "IHDR");
    EXPECT_EQ(img.chunks[1].type, "IDAT");
    EXPECT_EQ(img.chunks[2].type, "IEND");
    for (const auto& chunk : img.chunks) EXPECT_TRUE(chunk.crcOk) << chunk.type;
    EXPECT_EQ(img.width, c.width);
    EXPECT_EQ(img.height, c.height);
    EXPECT_EQ(img.pixels, pixels);
}

INSTANTIATE_TEST_SUITE_P(Images, PngRoundTrip, ::testing::ValuesIn(kImages),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PngWriter, PicksAFilterPerRow) {
    // A gradient is cheapest with prediction; a first row has nothing above it.
    const std::vector<glm::u8vec4> pixels = makePixels(kImages[2]);
    const png_test::Image img = png_test::decode(encodePng(kImages[2].width, kImages[2].height, pixels));
    ASSERT_EQ(img.error, "");
    const std::set<int> used(img.rowFilters.begin(), img.rowFilters.end());
    // The set holds distinct filter types, so two entries mean that not all rows used the same
    // one.
    EXPECT_GE(used.size(), 2u);
    EXPECT_EQ(used.count(0), 0u) << "the gradient never needs the unfiltered form";
}

TEST(PngWriter, WritesATextureTopRowFirst) {
    // Texture rows run bottom-up: row 0 is the bottom one.
    std::vector<glm::u8vec4> rows = {{255, 0, 0, 255}, {255, 0, 0, 255}, {0, 0, 255, 255}, {0, 0, 255, 255}};
    const Texture texture("t", 2, 2, rows);
    const auto file = tempFile("texture.png");
    ASSERT_TRUE(writePng(file, texture));
    const png_test::Image img = png_test::readFile(file);
    ASSERT_EQ(img.error, "");
    EXPECT_EQ(img.at(0, 0), glm::u8vec4(0, 0, 255, 255));  // top: the texture's last row
    EXPECT_EQ(img.at(1, 1), glm::u8vec4(255, 0, 0, 255));
    // No partial file may remain beside the finished one.
    EXPECT_FALSE(std::filesystem::exists(file.string() + ".part"));
    std::filesystem::remove_all(file.parent_path());
}

TEST(PngWriter, RefusesBadInputWithAnError) {
    struct Bad {
        int width;
        int height;
        std::size_t pixels;
        const char* message;
    };
    const Bad cases[] = {
        {0, 4, 0, "PNG: invalid size 0 x 4"},
        {3, -1, 0, "PNG: invalid size 3 x -1"},
        {2, 2, 3, "PNG: 3 pixels given for 2 x 2"},
        {1 << 20, 1 << 20, 1, "PNG: image too large"},
    };
    for (const Bad& b : cases) {
        // A fresh capture for each case, so an earlier message cannot satisfy this check.
        ConsoleCapture console;
        // The oversized case passes a single pixel, yet must be refused for its size. The size
        // check therefore has to come before the pixel count check, and the test needs no huge
        // buffer.
        const std::vector<glm::u8vec4> pixels(b.pixels);
        EXPECT_TRUE(encodePng(b.width, b.height, pixels).empty()) << b.message;
        EXPECT_TRUE(console.contains(LogChannel::Error, b.message)) << console.joined();
    }
}

TEST(PngWriter, AFileThatCannotBeWrittenIsReportedAndLeavesNothing) {
    ConsoleCapture console;
    // Only the outer directory is created; missing-dir is not, so opening the file fails.
    const auto file = tempFile("missing-dir") / "shot.png";
    const std::vector<glm::u8vec4> pixels(4, glm::u8vec4(1));
    EXPECT_FALSE(writePng(file, 2, 2, pixels));
    EXPECT_TRUE(console.contains(LogChannel::Error, "PNG: cannot write")) << console.joined();
    EXPECT_FALSE(std::filesystem::exists(file));
    // Two levels up from the file is the per-process directory itself.
    std::filesystem::remove_all(file.parent_path().parent_path());
}
