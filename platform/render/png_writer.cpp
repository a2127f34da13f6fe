/*
 * Turns RGBA pixels into PNG bytes and puts them on disk. encodePng() checks the dimensions,
 * filters the rows into one buffer, compresses it in a single call and wraps the result in chunks;
 * an empty vector signals failure. One writePng() stores those bytes under a temporary name and
 * then renames the file, while the texture version flips the rows and hands them to the first.
 * Errors are logged where they are found, so callers need only look at the result.
 */
#include "platform/render/png_writer.hpp"

#include <zlib.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <system_error>

#include "platform/core/console.hpp"
#include "platform/render/texture.hpp"

namespace platform {
namespace {

// Larger images are refused rather than risk a size overflow or an allocation
// the machine cannot make; a 1080 x 1920 screenshot is 8 MB raw.
constexpr std::uint64_t kMaxRawBytes = 1ull << 30;

// PNG stores integers with the most significant byte first, whatever the machine's order: 1080
// becomes 00 00 04 38.
void putU32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v >> 24));
    out.push_back(static_cast<std::uint8_t>(v >> 16));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
    out.push_back(static_cast<std::uint8_t>(v));
}

// The type parameter has five elements because a four-letter literal ends in a null character,
// which is not written.
void putChunk(std::vector<std::uint8_t>& out, const char (&type)[5], const std::uint8_t* data,
              std::size_t size) {
    putU32(out, static_cast<std::uint32_t>(size));
    // An offset is kept instead of a pointer because the inserts below may move the vector's
    // storage.
    const std::size_t typeAt = out.size();
    out.insert(out.end(), type, type + 4);
    if (size > 0) out.insert(out.end(), data, data + size);
    // The CRC covers the type and the data, not the length.
    const uLong crc = crc32(crc32(0L, Z_NULL, 0), out.data() + typeAt, static_cast<uInt>(4 + size));
    putU32(out, static_cast<std::uint32_t>(crc));
}

// Picks the neighbour closest to a + b - c. With a = 10, b = 20 and c = 12 the estimate is 18, the
// distances are 8, 2 and 6, and b wins. Ties must go to a, then b, then c, because decoders repeat
// the same choice.
int paeth(int a, int b, int c) {
    const int p = a + b - c;
    const int pa = std::abs(p - a);
    const int pb = std::abs(p - b);
    const int pc = std::abs(p - c);
    if (pa <= pb && pa <= pc) return a;
    return pb <= pc ? b : c;
}

// Filters one row (4 bytes per pixel) with each of the five filters and keeps
// the one whose bytes, read as signed, sum smallest.
void filterRow(const std::uint8_t* row, const std::uint8_t* above, std::size_t bytes, std::uint8_t* out,
               std::array<std::vector<std::uint8_t>, 5>& trial) {
    std::size_t best = 0;
    std::uint64_t bestSum = ~0ull;
    for (std::size_t f = 0; f < 5; ++f) {
        std::vector<std::uint8_t>& t = trial[f];
        std::uint64_t sum = 0;
        for (std::size_t i = 0; i < bytes; ++i) {
            const int x = row[i];
            // The neighbours are the same channel one pixel to the left, above, and above left.
            // They come from the unfiltered rows, and those outside the image count as 0.
            const int a = i >= 4 ? row[i - 4] : 0;
            const int b = above ? above[i] : 0;
            const int c = above && i >= 4 ? above[i - 4] : 0;
            int predicted = 0;
            switch (f) {
            case 1:
                predicted = a;
                break;
            case 2:
                predicted = b;
                break;
            case 3:
                // The sum is an int and does not wrap at 255: 200 and 100 average to 150.
                predicted = (a + b) / 2;
                break;
            case 4:
                predicted = paeth(a, b, c);
                break;
            default:
                break;
            }
            // The difference wraps modulo 256, which a decoder undoes by adding with the same
            // wrap. For x = 5 and a prediction of 10 the byte is 251, which read as signed is -5
            // and adds 5 to the sum.
            const auto v = static_cast<std::uint8_t>(x - predicted);
            t[i] = v;
            sum += static_cast<std::uint64_t>(std::abs(static_cast<int>(static_cast<std::int8_t>(v))));
        }
        // The strict comparison leaves ties with the lower filter number.
        if (sum < bestSum) {
            bestSum = sum;
            best = f;
        }
    }
    // Each row starts with the number of its filter, which is why rows in the raw buffer are one
    // byte longer than their pixels.
    out[0] = static_cast<std::uint8_t>(best);
    std::copy(trial[best].begin(), trial[best].begin() + static_cast<std::ptrdiff_t>(bytes), out + 1);
}

}  // namespace

std::vector<std::uint8_t> encodePng(int width, int height, std::span<const glm::u8vec4> pixels) {
    if (width <= 0 || height <= 0) {
        Console::error("PNG: invalid size " + std::to_string(width) + " x " + std::to_string(height));
        return {};
    }
    // Widened before multiplying, so the products below cannot overflow for any positive int
    // sizes. A 1080 x 1920 image needs (4320 + 1) * 1920 = 8,296,320 bytes.
    const auto w = static_cast<std::uint64_t>(width);
    const auto h = static_cast<std::uint64_t>(height);
    const std::uint64_t rowBytes = w * 4;
    if ((rowBytes + 1) * h > kMaxRawBytes) {
        Console::error("PNG: image too large: " + std::to_string(width) + " x " + std::to_string(height));
        return {};
    }
    if (pixels.size() != w * h) {
        Console::error("PNG: " + std::to_string(pixels.size()) + " pixels given for " +
                       std::to_string(width) + " x " + std::to_string(height));
        return {};
    }

    std::vector<std::uint8_t> raw(static_cast<std::size_t>((rowBytes + 1) * h));
    std::array<std::vector<std::uint8_t>, 5> trial;
    // One scratch row per filter, allocated once and reused for every row of the image.
    for (auto& t : trial) t.resize(static_cast<std::size_t>(rowBytes));
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(pixels.data());
    for (std::uint64_t y = 0; y < h; ++y) {
        const std::uint8_t* row = bytes + y * rowBytes;
        filterRow(row, y > 0 ? row - rowBytes : nullptr, static_cast<std::size_t>(rowBytes),
                  raw.data() + y * (rowBytes + 1), trial);
    }

    // Enough room for the worst case. compress2() then overwrites packedSize with the real length,
    // so from there on packedSize counts and not packed.size().
    uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
    std::vector<std::uint8_t> packed(packedSize);
    if (compress2(packed.data(), &packedSize, raw.data(), static_cast<uLong>(raw.size()), 6) != Z_OK) {
        Console::error("PNG: compression failed");
        return {};
    }

    std::vector<std::uint8_t> out;
    // The extra 64 bytes cover the 8-byte signature, 25 bytes of IHDR and 12 bytes of framing for
    // each of the other two chunks, 57 in all.
    out.reserve(packedSize + 64);
    static constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    out.insert(out.end(), kSignature, kSignature + 8);
    std::vector<std::uint8_t> header;
    putU32(header, static_cast<std::uint32_t>(width));
    putU32(header, static_cast<std::uint32_t>(height));
    header.insert(header.end(), {8, 6, 0, 0, 0});  // 8-bit RGBA, deflate, adaptive filters, no interlace
    // PNG requires IHDR first and IEND last.
    putChunk(out, "IHDR", header.data(), header.size());
    putChunk(out, "IDAT", packed.data(), packedSize);
    putChunk(out, "IEND", nullptr, 0);
    return out;
}

bool writePng(const std::filesystem::path& file, int width, int height, std::span<const glm::u8vec4> pixels) {
    const std::vector<std::uint8_t> bytes = encodePng(width, height, pixels);
    if (bytes.empty()) return false;
    std::filesystem::path part = file;
    // Appends to the whole name, as in "shot.png.part", so the temporary lies in the same
    // directory and the rename does not have to cross file systems.
    part += ".part";
    std::FILE* f = std::fopen(part.c_str(), "wb");
    if (!f) {
        Console::error("PNG: cannot write \"" + file.string() + "\"");
        return false;
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // Closing flushes buffered data, so a full disk may show up only here. The file is closed even
    // after a short write.
    const bool closed = std::fclose(f) == 0;
    std::error_code ec;
    if (!written || !closed) {
        std::filesystem::remove(part, ec);
        Console::error("PNG: writing \"" + file.string() + "\" failed");
        return false;
    }
    // Until this succeeds, a file already under the final name keeps its old contents.
    std::filesystem::rename(part, file, ec);
    if (ec) {
        std::filesystem::remove(part, ec);
        Console::error("PNG: cannot replace \"" + file.string() + "\"");
        return false;
    }
    return true;
}

bool writePng(const std::filesystem::path& file, const Texture& texture) {
    const int w = texture.width();
    const int h = texture.height();
    // Leaves the error report to encodePng() and keeps sizes that are not positive out of the
    // copying below.
    if (w <= 0 || h <= 0) return writePng(file, w, h, {});
    std::vector<glm::u8vec4> flipped(texture.pixels().size());
    for (int y = 0; y < h; ++y) {
        const auto src = texture.pixels().begin() + static_cast<std::ptrdiff_t>(y) * w;
        // Row y goes to row h - 1 - y; with three rows, 0 and 2 trade places and 1 stays.
        std::copy(src, src + w, flipped.begin() + static_cast<std::ptrdiff_t>(h - 1 - y) * w);
    }
    return writePng(file, w, h, flipped);
}

}  // namespace platform
