/*
 * Turns PNG bytes into an Image that tests can inspect, including its raw chunks and the filter of
 * each row. Decoding walks the chunks, validates them, joins and inflates the pixel data, then
 * rebuilds rows from top to bottom. Failures are not thrown: they are put in the error text and
 * the Image comes back partly filled, so callers must check that text before using the pixels.
 * Reading from disk only loads the bytes and hands them to the same decoder.
 */
#pragma once
// A small PNG reader for tests: 8-bit RGBA, non-interlaced files only (what
// our writer makes). It checks the signature and every chunk's CRC, inflates
// the IDAT stream and undoes the row filters, so a test sees what a standard
// decoder would.

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <glm/glm.hpp>

namespace png_test {

struct Chunk {
    std::string type;
    std::vector<std::uint8_t> data;
    bool crcOk = false;
};

struct Image {
    std::string error;  // empty when the file decoded
    std::vector<Chunk> chunks;
    int width = 0;
    int height = 0;
    std::vector<glm::u8vec4> pixels;  // top row first
    std::vector<int> rowFilters;      // the filter type of each row
    // No range check: x and y must lie inside the image, and the decode must have succeeded.
    glm::u8vec4 at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

// Big-endian, as PNG stores its integers: bytes 0, 0, 1, 0 give 256. Four bytes must be readable
// at p.
inline std::uint32_t readU32(const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

// Picks whichever of left, above and upper left is nearest to a + b - c. Ties must go to a, then
// b, or the result differs from the encoder's. For a = 10, b = 20, c = 12 the estimate is 18, the
// distances are 8, 2 and 6, and b wins.
inline int paeth(int a, int b, int c) {
    const int p = a + b - c;
    const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    if (pa <= pb && pa <= pc) return a;
    return pb <= pc ? b : c;
}

inline Image decode(const std::vector<std::uint8_t>& bytes) {
    Image img;
    static const std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (bytes.size() < 8 || !std::equal(kSignature, kSignature + 8, bytes.begin())) {
        img.error = "no PNG signature";
        return img;
    }
    std::size_t at = 8;
    // Twelve bytes frame each chunk: length, type and CRC, four each. The length counts only the
    // data, so a 13-byte IHDR takes 25.
    while (at + 12 <= bytes.size()) {
        const std::uint32_t length = readU32(&bytes[at]);
        if (at + 12 + length > bytes.size()) {
            img.error = "chunk runs past the end";
            return img;
        }
        Chunk c;
        c.type.assign(reinterpret_cast<const char*>(&bytes[at + 4]), 4);
        c.data.assign(bytes.begin() + static_cast<std::ptrdiff_t>(at + 8),
                      bytes.begin() + static_cast<std::ptrdiff_t>(at + 8 + length));
        // The CRC covers the type and the data but not the length field.
        const uLong crc = crc32(crc32(0L, Z_NULL, 0), &bytes[at + 4], 4 + length);
        c.crcOk = crc == readU32(&bytes[at + 8 + length]);
        img.chunks.push_back(std::move(c));
        at += 12 + length;
        if (img.chunks.back().type == "IEND") break;
    }
    // Also reached when fewer than 12 bytes remain without an IEND, since the loop then stops
    // short of the end.
    if (at != bytes.size()) {
        img.error = "bytes after the last chunk";
        return img;
    }
    // Checked after the walk, so the chunk list is complete even when a CRC is wrong.
    for (const Chunk& c : img.chunks) {
        if (!c.crcOk) {
            img.error = "bad CRC in " + c.type;
            return img;
        }
    }
    if (img.chunks.empty() || img.chunks.front().type != "IHDR" || img.chunks.front().data.size() != 13) {
        img.error = "IHDR is not the first chunk";
        return img;
    }
    if (img.chunks.back().type != "IEND") {
        img.error = "no IEND";
        return img;
    }
    const std::vector<std::uint8_t>& h = img.chunks.front().data;
    img.width = static_cast<int>(readU32(&h[0]));
    img.height = static_cast<int>(readU32(&h[4]));
    // In order: bit depth, colour type, compression, filter method and interlacing.
    if (h[8] != 8 || h[9] != 6 || h[10] != 0 || h[11] != 0 || h[12] != 0) {
        img.error = "not 8-bit RGBA non-interlaced";
        return img;
    }
    std::vector<std::uint8_t> packed;
    for (const Chunk& c : img.chunks) {
        // One zlib stream may be split over several IDAT chunks, so they are joined in file order
        // before inflating.
        if (c.type == "IDAT") packed.insert(packed.end(), c.data.begin(), c.data.end());
    }
    const std::size_t rowBytes = static_cast<std::size_t>(img.width) * 4;
    // Every row carries one filter byte ahead of its pixels: a 2 x 2 image inflates to 2 * 9 = 18
    // bytes.
    std::vector<std::uint8_t> raw((rowBytes + 1) * static_cast<std::size_t>(img.height));
    uLongf rawSize = raw.size();
    // rawSize goes in as the room available and comes out as the bytes written. Too much data
    // fails the call; too little fails the size comparison.
    if (uncompress(raw.data(), &rawSize, packed.data(), packed.size()) != Z_OK || rawSize != raw.size()) {
        img.error = "IDAT does not inflate to the image size";
        return img;
    }
    std::vector<std::uint8_t> out(rowBytes * static_cast<std::size_t>(img.height));
    for (int y = 0; y < img.height; ++y) {
        const std::uint8_t filter = raw[static_cast<std::size_t>(y) * (rowBytes + 1)];
        img.rowFilters.push_back(filter);
        const std::uint8_t* in = &raw[static_cast<std::size_t>(y) * (rowBytes + 1) + 1];
        std::uint8_t* row = &out[static_cast<std::size_t>(y) * rowBytes];
        // Points into the decoded output, not the filtered input, so rows must be rebuilt from the
        // top down.
        const std::uint8_t* above = y > 0 ? row - rowBytes : nullptr;
        for (std::size_t i = 0; i < rowBytes; ++i) {
            // Four bytes back is the same channel of the pixel to the left. Neighbours outside the
            // image count as zero.
            const int a = i >= 4 ? row[i - 4] : 0;
            const int b = above ? above[i] : 0;
            const int c = above && i >= 4 ? above[i - 4] : 0;
            int predicted = 0;
            switch (filter) {
            case 0:
                break;
            case 1:
                predicted = a;
                break;
            case 2:
                predicted = b;
                break;
            case 3:
                predicted = (a + b) / 2;
                break;
            case 4:
                predicted = paeth(a, b, c);
                break;
            default:
                img.error = "unknown filter " + std::to_string(filter);
                return img;
            }
            // The cast keeps the sum modulo 256, as the filters require: 250 + 10 becomes 4.
            row[i] = static_cast<std::uint8_t>(in[i] + predicted);
        }
    }
    img.pixels.resize(static_cast<std::size_t>(img.width) * img.height);
    std::memcpy(img.pixels.data(), out.data(), out.size());
    return img;
}

inline Image readFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        Image img;
        img.error = "cannot open " + file.string();
        return img;
    }
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return decode(bytes);
}

}  // namespace png_test
