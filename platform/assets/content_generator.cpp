/*
 * Makes a small set of textures and sounds from formulas and writes them as BMP and WAV files
 * under an assets directory. Textures go through paint, which asks a shading function for each
 * pixel; most of these turn a signed distance into antialiased alpha. Sounds go through make,
 * which samples a wave function at a fixed rate. The noise generators start from fixed seeds, so
 * repeated runs draw the same noise. writeGeneratedContent runs both generators and reports
 * whether every file was written.
 */
#include "platform/assets/content_generator.hpp"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <numbers>

#include "platform/core/console.hpp"

namespace platform {
namespace {

constexpr float kPi = std::numbers::pi_v<float>;

// Coverage of a shape from its signed distance (pixels, negative inside), antialiased over one pixel.
float coverage(float distance) { return std::clamp(0.5f - distance, 0.0f, 1.0f); }

// halfSize includes the rounded corners. Past a corner's centre the length term measures the
// distance, deep inside the min term does. For a 47 by 15 box with radius 10, the point (47, 0)
// gives q = (10, -5) and 10 + 0 - 10 = 0, the edge; the centre gives 0 - 5 - 10 = -15.
float roundedBox(glm::vec2 p, glm::vec2 halfSize, float radius) {
    const glm::vec2 q = glm::abs(p) - halfSize + radius;
    return glm::length(glm::max(q, 0.0f)) + std::min(std::max(q.x, q.y), 0.0f) - radius;
}

glm::u8vec4 toPixel(glm::vec3 rgb, float alpha) {
    const glm::vec3 c = glm::clamp(rgb, 0.0f, 1.0f) * 255.0f + 0.5f;
    return {static_cast<std::uint8_t>(c.x), static_cast<std::uint8_t>(c.y), static_cast<std::uint8_t>(c.z),
            static_cast<std::uint8_t>(std::clamp(alpha, 0.0f, 1.0f) * 255.0f + 0.5f)};
}

// Calls shade(pixel centre relative to the image centre, row fraction from the bottom).
GeneratedImage paint(std::string name, int w, int h,
                     const std::function<glm::u8vec4(glm::vec2, float)>& shade) {
    GeneratedImage image{std::move(name), w, h, {}};
    image.pixels.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // Sampling at pixel centres makes a 96-wide image run from -47.5 to 47.5, symmetric
            // about 0. Row 0 is the bottom row.
            const glm::vec2 p{static_cast<float>(x) + 0.5f - static_cast<float>(w) * 0.5f,
                              static_cast<float>(y) + 0.5f - static_cast<float>(h) * 0.5f};
            image.pixels[static_cast<std::size_t>(y) * w + x] = shade(p, (static_cast<float>(y) + 0.5f) / h);
        }
    }
    return image;
}

// A panel face: white-blue fill with a darker rim, for the three-piece image.
glm::u8vec4 panelShade(float distance, float v) {
    const float fill = coverage(distance);
    // At distance -1 this is 0 and the border colour shows; at -3 it is 1 and the inner colour has
    // taken over.
    const float rim = coverage(distance + 2.0f);  // 2 pixels of border
    const glm::vec3 inner = glm::mix(glm::vec3(0.80f, 0.88f, 1.0f), glm::vec3(0.95f, 0.97f, 1.0f), v);
    const glm::vec3 border(0.20f, 0.35f, 0.65f);
    return toPixel(glm::mix(border, inner, rim), fill);
}

float starDistance(glm::vec2 p, float outer, float inner) {
    // Distance to a five-pointed star by folding the plane into one tip's wedge.
    const float sector = 2.0f * kPi / 5.0f;
    float angle = std::atan2(p.x, p.y);
    // fmod keeps the sign of its input, so sector is added and the remainder taken again. -100
    // degrees goes to -28, then 44, then 8, inside the wedge from -36 to 36. The abs below mirrors
    // the wedge, so one edge serves for all ten.
    angle = std::fmod(std::fmod(angle, sector) + sector, sector) - sector * 0.5f;
    const glm::vec2 q = glm::length(p) * glm::vec2(std::abs(std::sin(angle)), std::cos(angle));
    const glm::vec2 tip{0.0f, outer};
    const glm::vec2 valley{inner * std::sin(sector * 0.5f), inner * std::cos(sector * 0.5f)};
    const glm::vec2 edge = valley - tip;
    // Clamping t keeps the nearest point on the segment, so beyond either end the distance is to
    // that corner.
    const float t = std::clamp(glm::dot(q - tip, edge) / glm::dot(edge, edge), 0.0f, 1.0f);
    const float d = glm::length(q - (tip + edge * t));
    const float side = edge.x * (q.y - tip.y) - edge.y * (q.x - tip.x);  // > 0: outside
    return side > 0.0f ? d : -d;
}

}  // namespace

std::vector<GeneratedImage> generateTextures() {
    std::vector<GeneratedImage> images;
    images.push_back(paint("button", 96, 32, [](glm::vec2 p, float v) {
        // The box stops one pixel short of each side (47 of 48, 15 of 16), which leaves the
        // antialiased edge room to fade out.
        const float d = roundedBox(p, {47.0f, 15.0f}, 10.0f);
        const glm::vec3 top(1.0f, 0.72f, 0.25f), bottom(0.93f, 0.45f, 0.10f);
        const float rim = coverage(d + 2.0f);
        return toPixel(glm::mix(glm::vec3(0.55f, 0.25f, 0.05f), glm::mix(bottom, top, v), rim), coverage(d));
    }));
    images.push_back(paint("panel", 8, 32, [](glm::vec2 p, float v) {
        // Nothing here depends on p.x, so the piece can be stretched sideways without change.
        return panelShade(std::abs(p.y) - 15.0f, v);  // only the top and bottom rims
    }));
    // The shift puts the box's centre on the image's right side. Along that side the distance near
    // the rims is |p.y| - 15, as in the middle piece, so the two join without a seam.
    images.push_back(paint("panel_l", 16, 32, [](glm::vec2 p, float v) {
        // The left half of a rounded end; its straight side continues into the middle piece.
        return panelShade(roundedBox(p - glm::vec2(8.0f, 0.0f), {15.0f, 15.0f}, 12.0f), v);
    }));
    images.push_back(paint("panel_r", 16, 32, [](glm::vec2 p, float v) {
        return panelShade(roundedBox(p + glm::vec2(8.0f, 0.0f), {15.0f, 15.0f}, 12.0f), v);
    }));
    images.push_back(paint("star", 32, 32, [](glm::vec2 p, float v) {
        const float d = starDistance(p, 15.0f, 6.5f);
        const glm::vec3 fill = glm::mix(glm::vec3(1.0f, 0.70f, 0.05f), glm::vec3(1.0f, 0.92f, 0.30f), v);
        return toPixel(fill, coverage(d));
    }));
    images.push_back(paint("circle", 32, 32, [](glm::vec2 p, float) {
        const float d = glm::length(p) - 15.0f;
        return toPixel(glm::vec3(1.0f), coverage(d) * std::clamp(1.2f - glm::length(p) / 16.0f, 0.0f, 1.0f));
    }));
    return images;
}

std::vector<GeneratedSound> generateSounds() {
    constexpr int rate = 11025;
    auto make = [&](std::string name, float seconds, const std::function<float(float, int)>& wave) {
        GeneratedSound s{std::move(name), rate, {}};
        const int n = static_cast<int>(seconds * rate);
        s.samples.reserve(static_cast<std::size_t>(n));
        // wave is called once per sample in rising order. The noise sounds carry generator and
        // filter state from call to call and rely on that.
        for (int i = 0; i < n; ++i) {
            const float v = std::clamp(wave(static_cast<float>(i) / rate, i), -1.0f, 1.0f);
            s.samples.push_back(static_cast<std::int16_t>(std::lround(v * 32767.0f)));
        }
        return s;
    };
    std::vector<GeneratedSound> sounds;
    sounds.push_back(make("click", 0.05f, [](float t, int) {
        return 0.8f * std::sin(2.0f * kPi * 1200.0f * t) * std::exp(-t * 90.0f);
    }));
    // Noise through a one-pole low-pass whose cut-off sweeps up, swelling and fading.
    std::uint32_t seed = 12345u;
    float low = 0.0f;
    sounds.push_back(make("whoosh", 0.5f, [&](float t, int) {
        seed = seed * 1664525u + 1013904223u;
        // The top 24 bits fit a float exactly; dividing by 2^23 gives 0 to just under 2, and
        // subtracting 1 centres the noise on 0.
        const float noise = static_cast<float>(seed >> 8) / static_cast<float>(1u << 23) - 1.0f;
        const float k = 0.05f + 0.25f * (t / 0.5f);
        low += k * (noise - low);
        return 1.6f * low * std::sin(kPi * t / 0.5f);
    }));
    sounds.push_back(make("chime", 0.6f, [](float t, int) {
        const float env = std::exp(-t * 6.0f) * std::min(1.0f, t * 400.0f);
        return env * (0.5f * std::sin(2.0f * kPi * 880.0f * t) + 0.3f * std::sin(2.0f * kPi * 1320.0f * t));
    }));
    // Two quick rising notes.
    sounds.push_back(make("pickup", 0.16f, [](float t, int) {
        const float pitch = t < 0.07f ? 990.0f : 1480.0f;
        const float start = t < 0.07f ? 0.0f : 0.07f;
        // Each note restarts its envelope from 0. The sine runs on t, not on the note's own time,
        // so this ramp covers the jump in phase at 0.07 s.
        const float env = std::exp(-(t - start) * 30.0f) * std::min(1.0f, (t - start) * 600.0f);
        return 0.6f * env * std::sin(2.0f * kPi * pitch * t);
    }));
    // A low knock with a rattle of noise.
    std::uint32_t knock = 777u;
    sounds.push_back(make("thud", 0.3f, [&](float t, int) {
        knock = knock * 1664525u + 1013904223u;
        const float noise = static_cast<float>(knock >> 8) / static_cast<float>(1u << 23) - 1.0f;
        // The sine's phase is pitch times t, so the frequency heard falls twice as fast as pitch:
        // from 140 Hz to 140 - 400 * 0.3 = 20 Hz at the end.
        const float pitch = 140.0f - 200.0f * t;
        return std::exp(-t * 14.0f) * (0.8f * std::sin(2.0f * kPi * pitch * t) + 0.25f * noise);
    }));
    // Three falling notes.
    sounds.push_back(make("miss", 0.6f, [](float t, int) {
        // Notes 0, 1 and 2 sound at 520, 430 and 340 Hz; min keeps rounding near the end from
        // starting a fourth.
        const int note = std::min(2, static_cast<int>(t / 0.2f));
        const float pitch = 520.0f - 90.0f * static_cast<float>(note);
        const float local = t - 0.2f * static_cast<float>(note);
        const float env = std::exp(-local * 9.0f) * std::min(1.0f, local * 300.0f);
        return 0.5f * env *
               (std::sin(2.0f * kPi * pitch * t) + 0.3f * std::sin(2.0f * kPi * 2.0f * pitch * t));
    }));
    // Low-passed noise that swells twice; it starts and ends silent, so it loops without a click.
    std::uint32_t gust = 4242u;
    float air = 0.0f;
    sounds.push_back(make("wind", 2.0f, [&](float t, int) {
        gust = gust * 1664525u + 1013904223u;
        const float noise = static_cast<float>(gust >> 8) / static_cast<float>(1u << 23) - 1.0f;
        air += 0.04f * (noise - air);
        const float swell = 0.5f - 0.5f * std::cos(2.0f * kPi * t);  // 0 at both ends
        // The swell factor never drops below 0.3, so the silence at the ends comes from the last
        // factor alone, a 20 ms ramp (1/50 s) on each side.
        return 3.0f * air * (0.3f + 0.7f * swell) * std::min(1.0f, std::min(t, 2.0f - t) * 50.0f);
    }));
    return sounds;
}

bool writeWav(const std::string& path, const GeneratedSound& sound) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) {
        Console::error("writeWav: cannot write \"" + path + "\"");
        return false;
    }
    // Splitting the bytes by shifts makes the file little-endian, as WAV requires, whatever the
    // host's byte order.
    auto u32 = [&](std::uint32_t v) {
        const char b[4] = {static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
                           static_cast<char>(v >> 24)};
        out.write(b, 4);
    };
    auto u16 = [&](std::uint16_t v) {
        const char b[2] = {static_cast<char>(v), static_cast<char>(v >> 8)};
        out.write(b, 2);
    };
    const auto dataBytes = static_cast<std::uint32_t>(sound.samples.size() * 2);
    out.write("RIFF", 4);
    // The 36 counts the header bytes after this field: 4 for WAVE, 8 + 16 for the fmt chunk and 8
    // for the data chunk's header. The click's 551 samples give 1102 data bytes and a size of
    // 1138.
    u32(36 + dataBytes);
    out.write("WAVEfmt ", 8);
    u32(16);
    u16(1);  // PCM
    u16(1);  // mono
    u32(static_cast<std::uint32_t>(sound.frequency));
    u32(static_cast<std::uint32_t>(sound.frequency) * 2);
    u16(2);
    u16(16);
    out.write("data", 4);
    u32(dataBytes);
    for (std::int16_t s : sound.samples) u16(static_cast<std::uint16_t>(s));
    if (!out) {
        Console::error("writeWav: failed writing \"" + path + "\"");
        return false;
    }
    return true;
}

bool writeGeneratedContent(const std::string& assetsDirectory) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path textures = fs::path(assetsDirectory) / "textures";
    const fs::path sounds = fs::path(assetsDirectory) / "sounds";
    fs::create_directories(textures, ec);
    fs::create_directories(sounds, ec);
    bool ok = true;
    for (const GeneratedImage& image : generateTextures()) {
        // The writer stands left of && so that it still runs after an earlier file has failed; ok
        // can only go from true to false.
        ok = writeBmp((textures / (image.name + ".bmp")).string(), image) && ok;
    }
    for (const GeneratedSound& sound : generateSounds()) {
        ok = writeWav((sounds / (sound.name + ".wav")).string(), sound) && ok;
    }
    return ok;
}

}  // namespace platform
