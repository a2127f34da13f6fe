#pragma once
// PNG files of RGBA images (screenshots, test output), encoded by our own
// writer on zlib: 8 bits per channel, no interlacing, a filter per row chosen
// by the usual smallest-sum heuristic, one IDAT chunk.

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

#include <glm/glm.hpp>

namespace platform {

class Texture;

// Bytes of a PNG file; rows are given top row first. Empty (and a console
// error) when the size is not positive, too large, or does not match the pixels.
std::vector<std::uint8_t> encodePng(int width, int height, std::span<const glm::u8vec4> topDownPixels);

// Writes the file whole or not at all (through a temporary beside it); false
// and a console error when it cannot.
bool writePng(const std::filesystem::path& file, int width, int height,
              std::span<const glm::u8vec4> topDownPixels);
// A texture's rows run bottom-up; they are flipped on the way out.
bool writePng(const std::filesystem::path& file, const Texture& texture);

}  // namespace platform
