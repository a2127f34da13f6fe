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

#include "platform/render/gl/mesh_cache.hpp"
#include "platform/render/gl/shader_program.hpp"
#include "platform/render/gl/text_cache.hpp"
#include "platform/render/gl/texture_cache.hpp"

namespace platform {

class Camera;
class Component;
class Image;
class ParticleEffect;
class Renderer;
class SpriteRenderer;
class Text;
class TextMesh;
class Transform;

struct GlRendererSettings {
    glm::vec3 lightDirection{0.32f, 0.77f, -0.56f};  // towards the light, world space
    glm::vec3 lightColor{0.75f};
    glm::vec3 ambientColor{0.42f};
    // True: a sky from the camera's background colour at the zenith to a paler
    // horizon; false: the background colour, flat.
    bool skyGradient = true;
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
    // The frame just drawn (call before the swap), rows bottom-up, opaque.
    void readPixels(glm::ivec2 size, std::vector<glm::u8vec4>& bottomUp) const;

    GlRendererSettings settings;
    const GlFrameStats& lastFrame() const { return _stats; }
    long meshUploads() const { return _meshes.uploads(); }
    long textureUploads() const { return _textures.uploads(); }
    long textRasterizations() const { return _texts.rasterizations(); }

private:
    struct QuadVertex {
        glm::vec3 position;
        glm::vec2 uv;
        glm::vec4 color;
    };
    enum class QuadMode : int { Textured = 0, Text = 1, Disc = 2 };
    struct DrawItem {
        const gl::GpuMesh* mesh = nullptr;  // null: a range of quad vertices
        glm::mat4 model{1.0f};
        glm::vec4 color{1.0f};
        bool lit = false;
        int first = 0;
        int count = 0;
        GLuint texture = 0;
        QuadMode mode = QuadMode::Textured;
        glm::vec4 outline{0.0f};   // premultiplied
        glm::vec4 underlay{0.0f};  // premultiplied
        int sortingOrder = 0;
        float distance = 0.0f;
    };
    struct QuadStream {
        GLuint vertexArray = 0;
        GLuint buffer = 0;
        std::size_t capacity = 0;  // bytes
    };

    GlRenderer() = default;
    bool init();

    void drawSky(const Camera& camera, const glm::mat4& viewProjection);
    void drawWorld(const Camera& camera, const glm::mat4& viewProjection);
    void drawCanvases(glm::vec2 screen);
    void visitCanvasNode(Transform& node);

    void collectRenderer(Renderer& renderer, const glm::vec3& cameraPosition, const glm::vec3& cameraForward);
    void addSprite(SpriteRenderer& sprite, float distance);
    void addParticles(ParticleEffect& effect, float distance);
    void addTextMesh(TextMesh& text, float distance);
    void addImage(Image& image);
    void addText(Text& text);

    void appendQuad(std::vector<QuadVertex>& out, const glm::mat4& toWorld, glm::vec4 localRect, glm::vec4 uvRect,
                    glm::vec4 color);
    void upload(QuadStream& stream, const std::vector<QuadVertex>& vertices);
    void drawMesh(const gl::GpuMesh& mesh, const glm::mat4& model, glm::vec4 color, bool lit);
    void drawQuads(const DrawItem& item);
    void useMeshProgram();
    void useQuadProgram(const glm::mat4& matrix);

    gl::ShaderProgram _meshProgram;
    gl::ShaderProgram _quadProgram;
    gl::ShaderProgram _skyProgram;
    struct {
        GLint model, viewProjection, normalMatrix, color, lit, lightDirection, lightColor, ambient;
    } _meshUniforms{};
    struct {
        GLint matrix, texture, mode, outline, underlay;
    } _quadUniforms{};
    struct {
        GLint inverseViewProjection, zenith, horizon, below;
    } _skyUniforms{};
    GLuint _emptyVertexArray = 0;
    QuadStream _worldQuads;
    QuadStream _uiQuads;

    gl::MeshCache _meshes;
    gl::TextureCache _textures;
    gl::TextCache _texts;

    // Reused every frame, so a steady frame allocates nothing.
    std::vector<QuadVertex> _worldVertices;
    std::vector<QuadVertex> _uiVertices;
    std::vector<DrawItem> _transparent;
    std::vector<DrawItem> _uiItems;

    glm::mat4 _viewProjection{1.0f};
    glm::vec3 _cameraRight{1, 0, 0};
    glm::vec3 _cameraUp{0, 1, 0};
    GLuint _currentProgram = 0;
    long _frames = 0;
    GlFrameStats _stats;
};

}  // namespace platform
