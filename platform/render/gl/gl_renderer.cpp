#include "platform/render/gl/gl_renderer.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "platform/app/screen.hpp"
#include "platform/core/console.hpp"
#include "platform/engine/engine.hpp"
#include "platform/render/camera.hpp"
#include "platform/render/gl/mesh_cache.hpp"
#include "platform/render/gl/shader_program.hpp"
#include "platform/render/gl/text_cache.hpp"
#include "platform/render/gl/texture_cache.hpp"
#include "platform/render/mesh_renderer.hpp"
#include "platform/render/particle_effect.hpp"
#include "platform/render/skinned_mesh_renderer.hpp"
#include "platform/render/sprite_renderer.hpp"
#include "platform/render/text_mesh.hpp"
#include "platform/scene/scene_object.hpp"
#include "platform/ui/canvas.hpp"
#include "platform/ui/image.hpp"
#include "platform/ui/rect_transform.hpp"
#include "platform/ui/text.hpp"

namespace platform {
namespace {

// GPU copies of things that are gone are freed this often (frames).
constexpr long kCollectEvery = 120;
// An outline or underlay width of 1 reaches this fraction of the em.
constexpr float kEffectEm = 0.2f;
constexpr float kOpaqueAlpha = 0.999f;

const char* const kMeshVertex = R"(#version 330 core
in vec3 aPosition;
in vec3 aNormal;
uniform mat4 uModel;
uniform mat4 uViewProjection;
uniform mat3 uNormalMatrix;
out vec3 vNormal;
void main() {
    vNormal = uNormalMatrix * aNormal;
    gl_Position = uViewProjection * (uModel * vec4(aPosition, 1.0));
}
)";

const char* const kMeshFragment = R"(#version 330 core
in vec3 vNormal;
uniform vec4 uColor;
uniform int uLit;
uniform vec3 uLightDirection;
uniform vec3 uLightColor;
uniform vec3 uAmbient;
out vec4 fragColor;
void main() {
    vec3 c = uColor.rgb;
    if (uLit != 0) {
        float d = max(dot(normalize(vNormal), uLightDirection), 0.0);
        c *= uAmbient + uLightColor * d;
    }
    fragColor = vec4(c * uColor.w, uColor.w);
}
)";

const char* const kQuadVertex = R"(#version 330 core
in vec3 aPosition;
in vec2 aUv;
in vec4 aColor;
uniform mat4 uMatrix;
out vec2 vUv;
out vec4 vColor;
void main() {
    vUv = aUv;
    vColor = aColor;
    gl_Position = uMatrix * vec4(aPosition, 1.0);
}
)";

// Output is premultiplied: blending is ONE, ONE_MINUS_SRC_ALPHA throughout.
const char* const kQuadFragment = R"(#version 330 core
in vec2 vUv;
in vec4 vColor;
uniform sampler2D uTexture;
uniform int uMode;
uniform vec4 uOutline;
uniform vec4 uUnderlay;
out vec4 fragColor;
void main() {
    if (uMode == 1) {
        vec3 m = texture(uTexture, vUv).rgb;
        vec4 face = vec4(vColor.rgb * vColor.w, vColor.w) * m.x;
        vec4 back = uOutline * m.y;
        back += uUnderlay * m.z * (1.0 - back.w);
        fragColor = face + back * (1.0 - face.w);
    } else if (uMode == 2) {
        float d = length(vUv * 2.0 - 1.0);
        float a = vColor.w * (1.0 - smoothstep(0.7, 1.0, d));
        fragColor = vec4(vColor.rgb * a, a);
    } else {
        vec4 c = texture(uTexture, vUv) * vColor;
        fragColor = vec4(c.rgb * c.w, c.w);
    }
}
)";

// One triangle over the whole viewport; the colour follows the view ray's
// height. Points on the near and far planes are affine in screen position, so
// the (unnormalised) ray interpolates exactly from the three corners.
const char* const kSkyVertex = R"(#version 330 core
uniform mat4 uInverseViewProjection;
out vec3 vRay;
void main() {
    vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2)) * 2.0 - 1.0;
    vec4 n = uInverseViewProjection * vec4(p, -1.0, 1.0);
    vec4 f = uInverseViewProjection * vec4(p, 1.0, 1.0);
    vRay = f.xyz / f.w - n.xyz / n.w;
    gl_Position = vec4(p, 0.0, 1.0);
}
)";

const char* const kSkyFragment = R"(#version 330 core
in vec3 vRay;
uniform vec3 uZenith;
uniform vec3 uHorizon;
uniform vec3 uBelow;
out vec4 fragColor;
void main() {
    float y = normalize(vRay).y;
    float up = clamp(y / 0.6, 0.0, 1.0);
    vec3 c = y >= 0.0 ? mix(uHorizon, uZenith, up * (2.0 - up))
                      : mix(uHorizon, uBelow, clamp(-y / 0.3, 0.0, 1.0));
    fragColor = vec4(c, 1.0);
}
)";

glm::vec4 premultiplied(glm::vec4 c) { return {glm::vec3(c) * c.w, c.w}; }

bool mirrors(const glm::mat4& m) { return glm::determinant(glm::mat3(m)) < 0.0f; }

}  // namespace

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
    GlRendererSettings& settings;
    GlFrameStats& _stats;
};

GlRenderer::GlRenderer() : _impl(std::make_unique<Impl>(settings, _stats)) {}

GlRenderer::~GlRenderer() = default;

std::unique_ptr<GlRenderer> GlRenderer::create(GlRendererSettings settings) {
    if (!gl::functionsLoaded()) {
        Console::error("GlRenderer: no OpenGL context (open a Window first)");
        return nullptr;
    }
    std::unique_ptr<GlRenderer> r(new GlRenderer());
    r->settings = settings;
    if (!r->_impl->init()) return nullptr;
    return r;
}

void GlRenderer::render(glm::ivec2 viewport) { _impl->render(viewport); }

long GlRenderer::meshUploads() const { return _impl->_meshes.uploads(); }
long GlRenderer::textureUploads() const { return _impl->_textures.uploads(); }
long GlRenderer::textRasterizations() const { return _impl->_texts.rasterizations(); }

bool GlRenderer::Impl::init() {
    if (!_meshProgram.build("mesh", kMeshVertex, kMeshFragment, {"aPosition", "aNormal"}) ||
        !_quadProgram.build("quad", kQuadVertex, kQuadFragment, {"aPosition", "aUv", "aColor"}) ||
        !_skyProgram.build("sky", kSkyVertex, kSkyFragment, {})) {
        return false;
    }
    const GLuint mp = _meshProgram.id();
    _meshUniforms = {
        gl::GetUniformLocation(mp, "uModel"),        gl::GetUniformLocation(mp, "uViewProjection"),
        gl::GetUniformLocation(mp, "uNormalMatrix"), gl::GetUniformLocation(mp, "uColor"),
        gl::GetUniformLocation(mp, "uLit"),          gl::GetUniformLocation(mp, "uLightDirection"),
        gl::GetUniformLocation(mp, "uLightColor"),   gl::GetUniformLocation(mp, "uAmbient")};
    _quadUniforms = {_quadProgram.uniform("uMatrix"), _quadProgram.uniform("uTexture"),
                     _quadProgram.uniform("uMode"), _quadProgram.uniform("uOutline"),
                     _quadProgram.uniform("uUnderlay")};
    _skyUniforms = {_skyProgram.uniform("uInverseViewProjection"), _skyProgram.uniform("uZenith"),
                    _skyProgram.uniform("uHorizon"), _skyProgram.uniform("uBelow")};

    gl::GenVertexArrays(1, &_emptyVertexArray);
    for (QuadStream* s : {&_worldQuads, &_uiQuads}) {
        gl::GenVertexArrays(1, &s->vertexArray);
        gl::GenBuffers(1, &s->buffer);
        gl::BindVertexArray(s->vertexArray);
        gl::BindBuffer(GL_ARRAY_BUFFER, s->buffer);
        const auto stride = static_cast<GLsizei>(sizeof(QuadVertex));
        gl::EnableVertexAttribArray(0);
        gl::VertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride,
                                reinterpret_cast<const void*>(offsetof(QuadVertex, position)));
        gl::EnableVertexAttribArray(1);
        gl::VertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, stride,
                                reinterpret_cast<const void*>(offsetof(QuadVertex, uv)));
        gl::EnableVertexAttribArray(2);
        gl::VertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, stride,
                                reinterpret_cast<const void*>(offsetof(QuadVertex, color)));
    }
    gl::BindVertexArray(0);
    _worldVertices.reserve(4096);
    _uiVertices.reserve(1024);
    _transparent.reserve(256);
    _uiItems.reserve(128);
    _textures.white();
    if (const GLenum error = gl::GetError(); error != GL_NO_ERROR) {
        Console::error("GlRenderer: OpenGL error " + std::to_string(error) + " while setting up");
        return false;
    }
    return true;
}

GlRenderer::Impl::~Impl() {
    if (!gl::functionsLoaded()) return;
    for (QuadStream* s : {&_worldQuads, &_uiQuads}) {
        if (s->buffer) gl::DeleteBuffers(1, &s->buffer);
        if (s->vertexArray) gl::DeleteVertexArrays(1, &s->vertexArray);
    }
    if (_emptyVertexArray) gl::DeleteVertexArrays(1, &_emptyVertexArray);
}

void GlRenderer::Impl::render(glm::ivec2 viewport) {
    _stats = {};
    if (++_frames % kCollectEvery == 0) {
        _meshes.collect();
        _textures.collect();
        _texts.collect();
    }
    _currentProgram = 0;
    gl::Viewport(0, 0, viewport.x, viewport.y);
    gl::DepthMask(GL_TRUE);
    gl::Disable(GL_SCISSOR_TEST);
    Camera* camera = Engine::exists() ? Camera::main() : nullptr;
    const glm::vec4 background = camera ? camera->backgroundColor : glm::vec4(0, 0, 0, 1);
    gl::ClearColor(background.x, background.y, background.z, 1.0f);
    gl::Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    if (!Engine::exists()) return;
    if (camera) {
        _stats.camera = true;
        const glm::mat4 viewProjection = camera->projectionMatrix() * camera->viewMatrix();
        if (settings.skyGradient) drawSky(*camera, viewProjection);
        drawWorld(*camera, viewProjection);
    }
    drawCanvases({static_cast<float>(Screen::width()), static_cast<float>(Screen::height())});
    gl::BindVertexArray(0);
}

void GlRenderer::readPixels(glm::ivec2 size, std::vector<glm::u8vec4>& out) const {
    out.resize(static_cast<std::size_t>(std::max(size.x, 0)) * static_cast<std::size_t>(std::max(size.y, 0)));
    if (out.empty()) return;
    gl::ReadBuffer(GL_BACK);
    gl::PixelStorei(GL_PACK_ALIGNMENT, 4);
    gl::ReadPixels(0, 0, size.x, size.y, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
    for (glm::u8vec4& p : out) p.w = 255;  // the window is opaque whatever alpha blending left behind
}

void GlRenderer::Impl::drawSky(const Camera& camera, const glm::mat4& viewProjection) {
    const glm::vec3 zenith(camera.backgroundColor);
    const glm::vec3 horizon = glm::mix(zenith, glm::vec3(1.0f), 0.45f);
    const glm::vec3 below = glm::mix(zenith, horizon, 0.5f) * 0.85f;
    gl::Disable(GL_DEPTH_TEST);
    gl::Disable(GL_BLEND);
    gl::Disable(GL_CULL_FACE);
    gl::DepthMask(GL_FALSE);
    _skyProgram.use();
    _currentProgram = _skyProgram.id();
    const glm::mat4 inverse = glm::inverse(viewProjection);
    gl::UniformMatrix4fv(_skyUniforms.inverseViewProjection, 1, GL_FALSE, glm::value_ptr(inverse));
    gl::Uniform3f(_skyUniforms.zenith, zenith.x, zenith.y, zenith.z);
    gl::Uniform3f(_skyUniforms.horizon, horizon.x, horizon.y, horizon.z);
    gl::Uniform3f(_skyUniforms.below, below.x, below.y, below.z);
    gl::BindVertexArray(_emptyVertexArray);
    gl::DrawArrays(GL_TRIANGLES, 0, 3);
    gl::DepthMask(GL_TRUE);
}

void GlRenderer::Impl::useMeshProgram() {
    if (_currentProgram == _meshProgram.id()) return;
    _meshProgram.use();
    _currentProgram = _meshProgram.id();
    gl::UniformMatrix4fv(_meshUniforms.viewProjection, 1, GL_FALSE, glm::value_ptr(_viewProjection));
    const glm::vec3 l = glm::length(settings.lightDirection) > 0.0f ? glm::normalize(settings.lightDirection)
                                                                    : glm::vec3(0, 1, 0);
    gl::Uniform3f(_meshUniforms.lightDirection, l.x, l.y, l.z);
    gl::Uniform3f(_meshUniforms.lightColor, settings.lightColor.x, settings.lightColor.y,
                  settings.lightColor.z);
    gl::Uniform3f(_meshUniforms.ambient, settings.ambientColor.x, settings.ambientColor.y,
                  settings.ambientColor.z);
    gl::Enable(GL_CULL_FACE);
    gl::CullFace(GL_BACK);
}

void GlRenderer::Impl::useQuadProgram(const glm::mat4& matrix) {
    _quadProgram.use();
    _currentProgram = _quadProgram.id();
    gl::UniformMatrix4fv(_quadUniforms.matrix, 1, GL_FALSE, glm::value_ptr(matrix));
    gl::Uniform1i(_quadUniforms.texture, 0);
    gl::ActiveTexture(GL_TEXTURE0);
    gl::Disable(GL_CULL_FACE);  // quads show both faces
}

void GlRenderer::Impl::drawMesh(const gl::GpuMesh& mesh, const glm::mat4& model, glm::vec4 color, bool lit) {
    useMeshProgram();
    const glm::mat3 normalMatrix = glm::transpose(glm::inverse(glm::mat3(model)));
    gl::UniformMatrix4fv(_meshUniforms.model, 1, GL_FALSE, glm::value_ptr(model));
    gl::UniformMatrix3fv(_meshUniforms.normalMatrix, 1, GL_FALSE, glm::value_ptr(normalMatrix));
    const glm::vec4 c = glm::clamp(color, 0.0f, 1.0f);
    gl::Uniform4f(_meshUniforms.color, c.x, c.y, c.z, c.w);
    gl::Uniform1i(_meshUniforms.lit, lit ? 1 : 0);
    // The view mirrors the world (the engine's +Z forward): front faces turn
    // clockwise on screen, and counter-clockwise again under a mirroring scale.
    gl::FrontFace(mirrors(model) ? GL_CCW : GL_CW);
    gl::BindVertexArray(mesh.vertexArray);
    gl::DrawArrays(GL_TRIANGLES, 0, mesh.vertexCount);
}

void GlRenderer::Impl::drawQuads(const DrawItem& item) {
    gl::BindTexture(GL_TEXTURE_2D, item.texture);
    gl::Uniform1i(_quadUniforms.mode, static_cast<int>(item.mode));
    gl::Uniform4f(_quadUniforms.outline, item.outline.x, item.outline.y, item.outline.z, item.outline.w);
    gl::Uniform4f(_quadUniforms.underlay, item.underlay.x, item.underlay.y, item.underlay.z, item.underlay.w);
    gl::DrawArrays(GL_TRIANGLES, item.first, item.count);
}

void GlRenderer::Impl::upload(QuadStream& stream, const std::vector<QuadVertex>& vertices) {
    gl::BindBuffer(GL_ARRAY_BUFFER, stream.buffer);
    const std::size_t bytes = vertices.size() * sizeof(QuadVertex);
    if (bytes > stream.capacity) stream.capacity = std::max(bytes, stream.capacity * 2);
    // Orphaning: the driver hands a fresh store instead of waiting on the last frame's draws.
    gl::BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(stream.capacity), nullptr, GL_STREAM_DRAW);
    if (bytes > 0) gl::BufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), vertices.data());
}

void GlRenderer::Impl::appendQuad(std::vector<QuadVertex>& out, const glm::mat4& toWorld, glm::vec4 r,
                                  glm::vec4 uv, glm::vec4 color) {
    // r and uv: x0, y0, x1, y1.
    const glm::vec3 p00(toWorld * glm::vec4(r.x, r.y, 0.0f, 1.0f));
    const glm::vec3 p10(toWorld * glm::vec4(r.z, r.y, 0.0f, 1.0f));
    const glm::vec3 p11(toWorld * glm::vec4(r.z, r.w, 0.0f, 1.0f));
    const glm::vec3 p01(toWorld * glm::vec4(r.x, r.w, 0.0f, 1.0f));
    out.push_back({p00, {uv.x, uv.y}, color});
    out.push_back({p10, {uv.z, uv.y}, color});
    out.push_back({p11, {uv.z, uv.w}, color});
    out.push_back({p00, {uv.x, uv.y}, color});
    out.push_back({p11, {uv.z, uv.w}, color});
    out.push_back({p01, {uv.x, uv.w}, color});
}

void GlRenderer::Impl::drawWorld(const Camera& camera, const glm::mat4& viewProjection) {
    _viewProjection = viewProjection;
    const Transform& ct = camera.transform();
    const glm::vec3 cameraPosition = ct.position();
    const glm::vec3 cameraForward = ct.forward();
    _cameraRight = ct.right();
    _cameraUp = ct.up();
    _worldVertices.clear();
    _transparent.clear();

    gl::Enable(GL_DEPTH_TEST);
    gl::DepthFunc(GL_LEQUAL);
    gl::DepthMask(GL_TRUE);
    gl::Disable(GL_BLEND);

    // Opaque meshes draw as they are found; the rest waits for sorting.
    for (const auto& object : Engine::current().world().objects()) {
        if (object->isDestroying() || !object->activeInHierarchy()) continue;
        for (const auto& component : object->components()) {
            if (!component->enabled() || component->isDestroying()) continue;
            if (auto* renderer = dynamic_cast<Renderer*>(component.get())) {
                collectRenderer(*renderer, cameraPosition, cameraForward);
            } else if (auto* text = dynamic_cast<TextMesh*>(component.get())) {
                addTextMesh(*text, glm::dot(object->transform().position() - cameraPosition, cameraForward));
            }
        }
    }
    if (_transparent.empty()) return;

    // Lower sorting orders first, then far to near, as transparent surfaces need.
    std::sort(_transparent.begin(), _transparent.end(), [](const DrawItem& a, const DrawItem& b) {
        if (a.sortingOrder != b.sortingOrder) return a.sortingOrder < b.sortingOrder;
        return a.distance > b.distance;
    });
    upload(_worldQuads, _worldVertices);
    gl::Enable(GL_BLEND);
    gl::BlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    gl::DepthMask(GL_FALSE);
    for (const DrawItem& item : _transparent) {
        if (item.mesh) {
            drawMesh(*item.mesh, item.model, item.color, item.lit);
        } else {
            if (_currentProgram != _quadProgram.id()) useQuadProgram(_viewProjection);
            gl::BindVertexArray(_worldQuads.vertexArray);
            drawQuads(item);
        }
    }
    gl::DepthMask(GL_TRUE);
    _stats.transparentItems = static_cast<int>(_transparent.size());
}

void GlRenderer::Impl::collectRenderer(Renderer& renderer, const glm::vec3& cameraPosition,
                                       const glm::vec3& cameraForward) {
    const Transform& t = renderer.transform();
    const float distance = glm::dot(t.position() - cameraPosition, cameraForward);
    const gl::GpuMesh* mesh = nullptr;
    if (auto* m = dynamic_cast<MeshRenderer*>(&renderer)) {
        mesh = _meshes.get(m->mesh());
    } else if (auto* s = dynamic_cast<SkinnedMeshRenderer*>(&renderer)) {
        mesh = _meshes.get(*s);
    } else if (auto* sprite = dynamic_cast<SpriteRenderer*>(&renderer)) {
        addSprite(*sprite, distance);
        return;
    } else if (auto* effect = dynamic_cast<ParticleEffect*>(&renderer)) {
        addParticles(*effect, distance);
        return;
    }
    if (!mesh || mesh->vertexCount == 0) return;
    const Material& material = *renderer.sharedMaterial();
    if (material.color.w <= 0.0f) return;
    const glm::mat4 model = t.localToWorldMatrix();
    if (material.color.w >= kOpaqueAlpha) {
        drawMesh(*mesh, model, glm::vec4(glm::vec3(material.color), 1.0f), material.lit);
        ++_stats.opaqueMeshes;
        return;
    }
    DrawItem item;
    item.mesh = mesh;
    item.model = model;
    item.color = material.color;
    item.lit = material.lit;
    item.sortingOrder = renderer.sortingOrder;
    item.distance = distance;
    _transparent.push_back(item);
}

void GlRenderer::Impl::addSprite(SpriteRenderer& renderer, float distance) {
    const Sprite* sprite = renderer.sprite.get();
    if (!sprite || !sprite->texture || sprite->pixelsPerUnit <= 0.0f) return;
    const glm::vec4 color = renderer.color * renderer.sharedMaterial()->color;
    if (color.w <= 0.0f) return;
    const glm::vec2 size = sprite->worldSize();
    const glm::vec2 lo = -sprite->pivot * size;
    const float tw = static_cast<float>(sprite->texture->width());
    const float th = static_cast<float>(sprite->texture->height());
    glm::vec4 uv{sprite->rect.x / tw, sprite->rect.y / th, (sprite->rect.x + sprite->rect.z) / tw,
                 (sprite->rect.y + sprite->rect.w) / th};
    if (renderer.flipX) std::swap(uv.x, uv.z);
    if (renderer.flipY) std::swap(uv.y, uv.w);
    DrawItem item;
    item.first = static_cast<int>(_worldVertices.size());
    appendQuad(_worldVertices, renderer.transform().localToWorldMatrix(),
               {lo.x, lo.y, lo.x + size.x, lo.y + size.y}, uv, color);
    item.count = 6;
    item.texture = _textures.get(sprite->texture);
    item.sortingOrder = renderer.sortingOrder;
    item.distance = distance;
    _transparent.push_back(item);
}

void GlRenderer::Impl::addParticles(ParticleEffect& effect, float distance) {
    const int count = effect.particleCount();
    if (count == 0) return;
    const Material& material = *effect.sharedMaterial();
    DrawItem item;
    item.first = static_cast<int>(_worldVertices.size());
    const Particle* particles = effect.particles();
    for (int i = 0; i < count; ++i) {
        const Particle& p = particles[i];
        const glm::vec3 right = _cameraRight * (p.size * 0.5f);
        const glm::vec3 up = _cameraUp * (p.size * 0.5f);
        const glm::vec4 c = p.color * material.color;
        const QuadVertex v00{p.position - right - up, {0, 0}, c};
        const QuadVertex v10{p.position + right - up, {1, 0}, c};
        const QuadVertex v11{p.position + right + up, {1, 1}, c};
        const QuadVertex v01{p.position - right + up, {0, 1}, c};
        _worldVertices.insert(_worldVertices.end(), {v00, v10, v11, v00, v11, v01});
    }
    item.count = count * 6;
    item.mode = material.mainTexture ? QuadMode::Textured : QuadMode::Disc;
    item.texture = _textures.get(material.mainTexture);
    item.sortingOrder = effect.sortingOrder;
    item.distance = distance;
    _transparent.push_back(item);
    _stats.particles += count;
}

void GlRenderer::Impl::addTextMesh(TextMesh& text, float distance) {
    Font* font = text.font().get();
    if (!font || text.text.empty() || text.color.w <= 0.0f || text.fontSize <= 0.0f) return;
    const int px = std::clamp(settings.worldTextPixelsPerEm, 4, Font::kMaxPixelSize);
    const float scale =
        text.fontSize * TextMesh::kWorldUnitsPerFontSize / static_cast<float>(px);  // world per pixel
    const FontMaterial& fm = text.fontSharedMaterial();
    RectTransform& rect = text.rectTransform();
    gl::TextStyle style;
    style.font = font;
    style.fontSize = px;
    style.box = rect.size() / scale;
    style.wrap = text.wordWrapping;
    style.horizontal = horizontalOf(text.alignment);
    const float effect = kEffectEm * static_cast<float>(px);
    if (fm.outlineEnabled && fm.outlineWidth > 0.0f)
        style.outline = std::clamp(fm.outlineWidth, 0.0f, 1.0f) * effect;
    if (fm.underlayEnabled) {
        style.underlay = true;
        style.underlayOffset = glm::clamp(fm.underlayOffset, -1.0f, 1.0f) * effect;
        style.underlayDilate = std::clamp(fm.underlayDilate, -1.0f, 1.0f) * effect;
        style.underlaySoftness = std::clamp(fm.underlaySoftness, 0.0f, 1.0f) * effect;
    }
    const gl::TextImage* image = _texts.find(text, text.text, style);
    if (!image) image = &_texts.store(text, text.text, style, *font, px);
    if (!image->texture) return;

    const glm::vec4 r = rect.rect();
    const glm::vec2 block = glm::vec2(image->block) * scale;
    const int h = horizontalOf(text.alignment);
    const int v = verticalOf(text.alignment);
    const float left = h < 0 ? r.x : h == 0 ? r.x + (r.z - block.x) * 0.5f : r.x + r.z - block.x;
    const float top = v > 0 ? r.y + r.w : v == 0 ? r.y + (r.w + block.y) * 0.5f : r.y + block.y;
    const float pad = static_cast<float>(image->pad) * scale;
    DrawItem item;
    item.first = static_cast<int>(_worldVertices.size());
    appendQuad(_worldVertices, text.transform().localToWorldMatrix(),
               {left - pad, top - block.y - pad, left + block.x + pad, top + pad}, {0, 0, 1, 1}, text.color);
    item.count = 6;
    item.texture = image->texture;
    item.mode = QuadMode::Text;
    const float fade = text.color.w;
    if (style.outline > 0.0f) item.outline = premultiplied(fm.outlineColor * glm::vec4(1, 1, 1, fade));
    if (style.underlay) item.underlay = premultiplied(fm.underlayColor * glm::vec4(1, 1, 1, fade));
    item.distance = distance;
    _transparent.push_back(item);
}

void GlRenderer::Impl::drawCanvases(glm::vec2 screen) {
    _uiVertices.clear();
    _uiItems.clear();
    for (Canvas* canvas : Canvas::rootCanvases()) visitCanvasNode(canvas->transform());
    _stats.uiElements = static_cast<int>(_uiItems.size());
    if (_uiItems.empty()) return;
    upload(_uiQuads, _uiVertices);
    gl::Disable(GL_DEPTH_TEST);
    gl::DepthMask(GL_FALSE);
    gl::Enable(GL_BLEND);
    gl::BlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    // Canvas pixels, origin bottom-left; depth is not used, so z never clips.
    useQuadProgram(glm::ortho(0.0f, screen.x, 0.0f, screen.y, -1.0e6f, 1.0e6f));
    gl::BindVertexArray(_uiQuads.vertexArray);
    for (const DrawItem& item : _uiItems) drawQuads(item);
    gl::DepthMask(GL_TRUE);
}

void GlRenderer::Impl::visitCanvasNode(Transform& node) {
    SceneObject& object = node.sceneObject();
    if (!object.activeSelf() || object.isDestroying()) return;
    for (const auto& component : object.components()) {
        if (!component->enabled() || component->isDestroying()) continue;
        if (auto* image = dynamic_cast<Image*>(component.get())) {
            addImage(*image);
        } else if (auto* text = dynamic_cast<Text*>(component.get())) {
            addText(*text);
        }
    }
    // Children after their parent, later siblings over earlier ones.
    for (Transform* child : node.children()) visitCanvasNode(*child);
}

void GlRenderer::Impl::addImage(Image& image) {
    const glm::vec4 color = image.effectiveColor();
    if (color.w <= 0.0f) return;
    glm::vec4 r = image.rectTransform().rect();
    glm::vec4 uv{0, 0, 1, 1};
    GLuint texture = _textures.white();
    if (const Sprite* sprite = image.sprite.get(); sprite && sprite->texture) {
        const float tw = static_cast<float>(sprite->texture->width());
        const float th = static_cast<float>(sprite->texture->height());
        uv = {sprite->rect.x / tw, sprite->rect.y / th, (sprite->rect.x + sprite->rect.z) / tw,
              (sprite->rect.y + sprite->rect.w) / th};
        texture = _textures.get(sprite->texture);
        if (image.preserveAspect && sprite->aspect() > 0.0f && r.z > 0.0f && r.w > 0.0f) {
            // Fit inside the rectangle, centred.
            const float aspect = sprite->aspect();
            if (r.z / r.w > aspect) {
                const float w = r.w * aspect;
                r.x += (r.z - w) * 0.5f;
                r.z = w;
            } else {
                const float h = r.z / aspect;
                r.y += (r.w - h) * 0.5f;
                r.w = h;
            }
        }
    }
    DrawItem item;
    item.first = static_cast<int>(_uiVertices.size());
    appendQuad(_uiVertices, image.transform().localToWorldMatrix(), {r.x, r.y, r.x + r.z, r.y + r.w}, uv,
               color);
    item.count = 6;
    item.texture = texture;
    _uiItems.push_back(item);
}

void GlRenderer::Impl::addText(Text& text) {
    Font* font = text.font.get();
    if (!font || text.text.empty()) return;
    const glm::vec4 color = text.effectiveColor();
    if (color.w <= 0.0f) return;
    RectTransform& rect = text.rectTransform();
    gl::TextStyle style;
    style.font = font;
    style.fontSize = text.fontSize;
    if (text.resizeTextForBestFit) {
        style.bestFitMin = text.resizeTextMinSize;
        style.bestFitMax = text.resizeTextMaxSize;
    }
    style.box = rect.size();
    style.wrap = text.horizontalOverflow == HorizontalWrapMode::Wrap;
    style.lineSpacing = text.lineSpacing;
    style.horizontal = horizontalOf(text.alignment);
    const gl::TextImage* image = _texts.find(text, text.text, style);
    if (!image) image = &_texts.store(text, text.text, style, *font, std::max(1, text.fittedFontSize()));
    if (!image->texture) return;

    const glm::vec4 r = rect.rect();
    const glm::vec2 block(image->block);
    const int h = horizontalOf(text.alignment);
    const int v = verticalOf(text.alignment);
    float left = h < 0 ? r.x : h == 0 ? r.x + (r.z - block.x) * 0.5f : r.x + r.z - block.x;
    float top = v > 0 ? r.y + r.w : v == 0 ? r.y + (r.w + block.y) * 0.5f : r.y + block.y;
    const glm::mat4 toWorld = text.transform().localToWorldMatrix();
    // Unrotated, unscaled text lands on whole pixels, so filtering keeps it sharp.
    if (toWorld[0][0] == 1.0f && toWorld[1][1] == 1.0f && toWorld[0][1] == 0.0f && toWorld[1][0] == 0.0f) {
        const float x = toWorld[3][0] + left;
        const float y = toWorld[3][1] + top;
        left += std::round(x) - x;
        top += std::round(y) - y;
    }
    const float pad = static_cast<float>(image->pad);
    DrawItem item;
    item.first = static_cast<int>(_uiVertices.size());
    appendQuad(_uiVertices, toWorld, {left - pad, top - block.y - pad, left + block.x + pad, top + pad},
               {0, 0, 1, 1}, color);
    item.count = 6;
    item.texture = image->texture;
    item.mode = QuadMode::Text;
    _uiItems.push_back(item);
}

}  // namespace platform
