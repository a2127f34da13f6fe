/*
 * Compares the content generator's output with image and sound files read back from disk. One test
 * holds the shipped assets to what the generator makes now, allowing small numeric differences,
 * and another writes a fresh set to a temporary directory and expects exact equality. The two
 * expectSame helpers do the tolerant comparison, and readWav serves both tests. A last test checks
 * the alpha of the generated images directly.
 */
#include "platform/assets/content_generator.hpp"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "platform/core/console.hpp"
#include "platform/render/texture.hpp"

using namespace platform;

namespace {

const std::string kShipped = SKYDIVE_SOURCE_DIR "/assets";

// An ASSERT leaves only the function it stands in, so a size mismatch ends this image's comparison
// while the caller goes on to the next one. It also stops the loop from indexing a file of another
// size.
void expectSameImage(const GeneratedImage& made, const Texture& file) {
    ASSERT_EQ(file.width(), made.width) << made.name;
    ASSERT_EQ(file.height(), made.height) << made.name;
    int worst = 0;
    for (std::size_t i = 0; i < made.pixels.size(); ++i) {
        // Subtracting as signed integers lets either side be the larger: 3 against 5 gives -2, and
        // then a distance of 2.
        const glm::ivec4 d = glm::abs(glm::ivec4(made.pixels[i]) - glm::ivec4(file.pixels()[i]));
        worst = std::max({worst, d.x, d.y, d.z, d.w});
    }
    EXPECT_LE(worst, 1) << made.name;  // a last-bit difference of the maths library at most
}

// Returns an empty vector and leaves the frequency untouched when the file cannot be loaded.
// EXPECT is used here because ASSERT needs a function that returns void.
std::vector<std::int16_t> readWav(const std::string& path, int& frequency) {
    SDL_AudioSpec audio;
    Uint8* data = nullptr;
    Uint32 bytes = 0;
    if (!SDL_LoadWAV(path.c_str(), &audio, &data, &bytes)) return {};
    EXPECT_EQ(audio.format, AUDIO_S16LSB);
    EXPECT_EQ(audio.channels, 1);
    frequency = audio.freq;
    // The length comes in bytes and a mono 16-bit sample takes two, so 2000 bytes give 1000
    // samples. The data is copied out because SDL owns the buffer until SDL_FreeWAV.
    std::vector<std::int16_t> samples(bytes / 2);
    std::memcpy(samples.data(), data, samples.size() * 2);
    SDL_FreeWAV(data);
    return samples;
}

void expectSameSound(const GeneratedSound& made, const std::string& path) {
    int frequency = 0;
    const auto samples = readWav(path, frequency);
    // Also catches a file that failed to load, since its empty vector cannot match a sound that
    // has samples.
    ASSERT_EQ(samples.size(), made.samples.size()) << path;
    EXPECT_EQ(frequency, made.frequency);
    int worst = 0;
    for (std::size_t i = 0; i < samples.size(); ++i)
        worst = std::max(worst, std::abs(samples[i] - made.samples[i]));
    EXPECT_LE(worst, 2) << path;
}

}  // namespace

TEST(ContentGenerator, ShippedFilesAreWhatTheGeneratorMakes) {
    // Run make-assets after changing the generator.
    for (const GeneratedImage& image : generateTextures()) {
        const auto file = Texture::loadBmp(kShipped + "/textures/" + image.name + ".bmp", image.name);
        ASSERT_NE(file, nullptr) << image.name;
        expectSameImage(image, *file);
    }
    for (const GeneratedSound& sound : generateSounds())
        expectSameSound(sound, kShipped + "/sounds/" + sound.name + ".wav");
}

TEST(ContentGenerator, WrittenFilesReadBack) {
    const std::string dir = ::testing::TempDir() + "content_generator_test";
    // Clears what an earlier run may have left, so stale files cannot satisfy the checks below.
    std::filesystem::remove_all(dir);
    ASSERT_TRUE(writeGeneratedContent(dir));
    for (const GeneratedImage& image : generateTextures()) {
        const auto file = Texture::loadBmp(dir + "/textures/" + image.name + ".bmp", image.name);
        ASSERT_NE(file, nullptr);
        // No tolerance is needed here, as both sides come from the same build. It does rely on the
        // generator giving identical pixels on each call.
        EXPECT_EQ(file->pixels(), image.pixels) << image.name;
    }
    for (const GeneratedSound& sound : generateSounds()) {
        int frequency = 0;
        EXPECT_EQ(readWav(dir + "/sounds/" + sound.name + ".wav", frequency), sound.samples) << sound.name;
    }
    std::filesystem::remove_all(dir);
    ConsoleCapture capture;
    EXPECT_FALSE(writeBmp("/nonexistent-dir/x.bmp", generateTextures().front()));
    EXPECT_TRUE(capture.contains(LogChannel::Error, "cannot write \"/nonexistent-dir/x.bmp\""));
}

TEST(ContentGenerator, ImagesHaveTransparentSurroundsAndOpaqueCentres) {
    for (const GeneratedImage& image : generateTextures()) {
        if (image.name == "panel") continue;  // the middle piece runs edge to edge
        // Pixels are stored row by row, so the index is y * width + x. For a 96 x 32 image the
        // centre is 16 * 96 + 48 = 1584.
        const auto centre =
            image.pixels[static_cast<std::size_t>(image.height / 2) * image.width + image.width / 2];
        EXPECT_GT(centre.w, 200) << image.name;
        const auto corner = image.pixels[0];
        EXPECT_EQ(corner.w, 0) << image.name;
    }
}
