#pragma once
// Draws the current engine's scene into the current OpenGL 3.3 context: for
// the main camera a sky, every active mesh renderer and skinned mesh renderer
// flat shaded (one directional light and ambient), then sprites, text meshes
// and particle effects; then every screen-overlay canvas on top (images,
// texts, canvas-group alpha). Transparent surfaces (alpha below 1, sprites,
// texts, particles) draw after the opaque ones, by sorting order and then far
// to near. Meshes, images and texts reach the GPU once and again only when
// they change; a steady frame uploads, rasterises and allocates nothing.

#include <memory>
#include <vector>

#include <glm/glm.hpp>

namespace platform {

struct GlRendererSettings {
    glm::vec3 lightDirection{0.32f, 0.77f, -0.56f};  // towards the light, world space
    glm::vec3 lightColor{0.75f};
    glm::vec3 ambientColor{0.42f};
    // True: a sky from the camera's background colour at the zenith to a paler
    // horizon; false: the background colour, flat.
    bool skyGradient = true;
    // Distance haze: from this far from the camera the world fades into the
    // sky's horizon colour, most of the way by `fogStart + 1.5 * fogDistance`;
    // a fogDistance of 0 turns it off.
    float fogStart = 200.0f;
    float fogDistance = 900.0f;
    // How strongly surfaces facing up are patched light and dark (0: flat).
    float groundPattern = 0.2f;
    int worldTextPixelsPerEm = 64;  // raster size of text meshes
};

// What the last frame drew.
struct GlFrameStats {
    int opaqueMeshes = 0;
    int transparentItems = 0;  // meshes with alpha, sprites, text meshes, particle effects
    int particles = 0;
    int uiElements = 0;
    bool camera = false;  // a main camera was found
};

class GlRenderer {
public:
    // Needs a current OpenGL 3.3 core context with its functions loaded (a
    // Window makes one). Null, with a console error, when the shaders fail.
    static std::unique_ptr<GlRenderer> create(GlRendererSettings settings = {});
    ~GlRenderer();
    GlRenderer(const GlRenderer&) = delete;
    GlRenderer& operator=(const GlRenderer&) = delete;

    // Draws one frame into a viewport of this many pixels (the drawable).
    void render(glm::ivec2 viewport);
    // Draws the frame at `resolution` pixels (canvases in Screen's size) and
    // scales it onto the drawable; the same as render(drawable) when they match.
    void render(glm::ivec2 resolution, glm::ivec2 drawable);
    // The frame just drawn (call before the swap), rows bottom-up, opaque.
    void readPixels(glm::ivec2 size, std::vector<glm::u8vec4>& bottomUp) const;

    GlRendererSettings settings;
    const GlFrameStats& lastFrame() const { return _stats; }
    long meshUploads() const;
    long textureUploads() const;
    long textRasterizations() const;

private:
    struct Impl;  // the OpenGL side stays out of this header
    GlRenderer();
    std::unique_ptr<Impl> _impl;
    GlFrameStats _stats;
};

}  // namespace platform
