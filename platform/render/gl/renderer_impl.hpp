#pragma once
// The renderer's OpenGL side, shared by its files: gl_renderer.cpp (set-up,
// the frame, quad streams), world_pass.cpp (sky and scene) and
// canvas_pass.cpp (screen-overlay canvases). Not part of the interface.

#include <vector>

#include <glm/glm.hpp>

#include "platform/render/gl/gl_functions.hpp"
#include "platform/render/gl/gl_renderer.hpp"
#include "platform/render/gl/mesh_cache.hpp"
#include "platform/render/gl/shader_program.hpp"
#include "platform/render/gl/text_cache.hpp"
#include "platform/render/gl/texture_cache.hpp"

namespace platform {

class Camera;
class Image;
class ParticleEffect;
class Renderer;
class SpriteRenderer;
class Text;
class TextMesh;
class Transform;

struct GlRenderer::Impl {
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

    explicit Impl(GlRendererSettings& s, GlFrameStats& st) : settings(s), _stats(st) {}
    ~Impl();
    bool init();
    void render(glm::ivec2 viewport);
    // Binds a framebuffer of `size` pixels for the frame; false when the driver refuses one.
    bool bindTarget(glm::ivec2 size);
    void releaseTarget();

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

    void appendQuad(std::vector<QuadVertex>& out, const glm::mat4& toWorld, glm::vec4 localRect,
                    glm::vec4 uvRect, glm::vec4 color);
    void upload(QuadStream& stream, const std::vector<QuadVertex>& vertices);
    void drawMesh(const gl::GpuMesh& mesh, const glm::mat4& model, glm::vec4 color, bool lit);
    void drawQuads(const DrawItem& item);
    void useMeshProgram();
    static glm::vec3 horizonOf(const Camera& camera);
    void useQuadProgram(const glm::mat4& matrix);

    gl::ShaderProgram _meshProgram;
    gl::ShaderProgram _quadProgram;
    gl::ShaderProgram _skyProgram;
    struct {
        GLint model, viewProjection, normalMatrix, color, lit, lightDirection, lightColor, ambient;
        GLint cameraPosition, fogColor, fog, pattern;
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
    glm::vec3 _cameraPosition{0.0f};
    glm::vec3 _horizon{1.0f};  // the sky's colour at the horizon: the haze
    GLuint _currentProgram = 0;
    long _frames = 0;
    // The frame drawn at a resolution below the drawable's, then scaled up onto it.
    struct {
        GLuint framebuffer = 0, color = 0, depth = 0;
        glm::ivec2 size{0};
    } _target;
    GlRendererSettings& settings;
    GlFrameStats& _stats;
};

}  // namespace platform
