#pragma once
// The app's own textures and sounds, made in code (no third-party art), and
// writers for the files shipped under assets/. The make-assets tool writes
// them; a test checks the committed files still match.

#include <cstdint>
#include <string>
#include <vector>

#include <glm/glm.hpp>

namespace platform {

struct GeneratedImage {
    std::string name;
    int width = 0;
    int height = 0;
    std::vector<glm::u8vec4> pixels;  // RGBA, rows from the bottom up
};

struct GeneratedSound {
    std::string name;
    int frequency = 11025;              // frames per second
    std::vector<std::int16_t> samples;  // mono
};

// "button", "panel" with its caps "panel_l" and "panel_r", "star", "circle".
std::vector<GeneratedImage> generateTextures();
// "click", "whoosh", "chime", "pickup", "thud", "miss" and the looping "wind".
std::vector<GeneratedSound> generateSounds();

bool writeBmp(const std::string& path, const GeneratedImage& image);
bool writeWav(const std::string& path, const GeneratedSound& sound);
// Writes <dir>/textures/*.bmp and <dir>/sounds/*.wav; false (logged) on any failure.
bool writeGeneratedContent(const std::string& assetsDirectory);

}  // namespace platform
