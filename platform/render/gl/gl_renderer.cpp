/*
 * Sets up the shader programs, vertex layouts and buffers, and runs each frame from the clear
 * through the world to the canvases. The public class forwards to Impl, which owns the OpenGL
 * objects and works on the settings and counters of its GlRenderer by reference. A frame whose
 * resolution differs from the drawable goes to an offscreen framebuffer first and is then
 * stretched onto the window. Quads are appended to a vector on the CPU, uploaded to a stream
 * buffer, and drawn as ranges once the quad program is in use.
 */
#include "platform/render/gl/gl_renderer.hpp"

#include <algorithm>
#include <vector>

#include <glm/gtc/type_ptr.hpp>

#include "platform/app/screen.hpp"
#include "platform/core/console.hpp"
#include "platform/engine/engine.hpp"
#include "platform/render/camera.hpp"
#include "platform/render/gl/renderer_impl.hpp"
#include "platform/render/gl/shader_sources.hpp"

namespace platform {
namespace {

// GPU copies of things that are gone are freed this often (frames).
constexpr long kCollectEvery = 120;

}  // namespace

// Impl keeps references to both members, so a later change to `settings` is visible to it without
// a copy. `_stats` is declared after `_impl` and is not yet constructed here, so Impl's
// constructor may only bind it.
GlRenderer::GlRenderer() : _impl(std::make_unique<Impl>(settings, _stats)) {}

// Defaulted here because deleting `_impl` needs the complete Impl type, which the public header
// only declares.
GlRenderer::~GlRenderer() = default;

std::unique_ptr<GlRenderer> GlRenderer::create(GlRendererSettings settings) {
    if (!gl::functionsLoaded()) {
        Console::error("GlRenderer: no OpenGL context (open a Window first)");
        return nullptr;
    }
    // The constructor is private, so make_unique cannot reach it.
    std::unique_ptr<GlRenderer> r(new GlRenderer());
    r->settings = settings;
    // On failure `r` is destroyed here, and ~Impl frees whatever init had already made, since
    // handles not yet created are still 0.
    if (!r->_impl->init()) return nullptr;
    return r;
}

void GlRenderer::render(glm::ivec2 viewport) { _impl->render(viewport); }

void GlRenderer::render(glm::ivec2 resolution, glm::ivec2 drawable) {
    // bindTarget comes last so that it runs only for a usable size that differs. If it fails it
    // leaves framebuffer 0 bound, so the fallback draws straight to the window.
    if (resolution == drawable || resolution.x <= 0 || resolution.y <= 0 || !_impl->bindTarget(resolution)) {
        _impl->render(drawable);
        return;
    }
    _impl->render(resolution);
    gl::BindFramebuffer(GL_READ_FRAMEBUFFER, _impl->_target.framebuffer);
    gl::BindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    // A 1280 x 720 frame on a 1920 x 1080 drawable is enlarged 1.5 times each way. Only colour is
    // copied: OpenGL rejects linear filtering for a depth blit.
    gl::BlitFramebuffer(0, 0, resolution.x, resolution.y, 0, 0, drawable.x, drawable.y, GL_COLOR_BUFFER_BIT,
                        GL_LINEAR);
    // Binds the window for reading as well as drawing; readPixels needs this, because GL_BACK is
    // not a valid read buffer of an offscreen framebuffer.
    gl::BindFramebuffer(GL_FRAMEBUFFER, 0);
}

// These come from the caches, so the reset of `_stats` in each frame does not touch them.
long GlRenderer::meshUploads() const { return _impl->_meshes.uploads(); }
long GlRenderer::textureUploads() const { return _impl->_textures.uploads(); }
long GlRenderer::textRasterizations() const { return _impl->_texts.rasterizations(); }

bool GlRenderer::Impl::init() {
    // The order of the attribute names fixes their locations: aPosition 0, aUv 1 and aColor 2 must
    // agree with the pointers set below.
    if (!_meshProgram.build("mesh", gl::shaders::kMeshVertex, gl::shaders::kMeshFragment,
                            {"aPosition", "aNormal"}) ||
        !_quadProgram.build("quad", gl::shaders::kQuadVertex, gl::shaders::kQuadFragment,
                            {"aPosition", "aUv", "aColor"}) ||
        !_skyProgram.build("sky", gl::shaders::kSkyVertex, gl::shaders::kSkyFragment, {})) {
        return false;
    }
    const GLuint mp = _meshProgram.id();
    // Filled by position: the order must follow the struct's fields, and as all are GLint a swap
    // would still compile.
    _meshUniforms = {gl::GetUniformLocation(mp, "uModel"),
                     gl::GetUniformLocation(mp, "uViewProjection"),
                     gl::GetUniformLocation(mp, "uNormalMatrix"),
                     gl::GetUniformLocation(mp, "uColor"),
                     gl::GetUniformLocation(mp, "uLit"),
                     gl::GetUniformLocation(mp, "uLightDirection"),
                     gl::GetUniformLocation(mp, "uLightColor"),
                     gl::GetUniformLocation(mp, "uAmbient"),
                     gl::GetUniformLocation(mp, "uCameraPosition"),
                     gl::GetUniformLocation(mp, "uFogColor"),
                     gl::GetUniformLocation(mp, "uFog"),
                     gl::GetUniformLocation(mp, "uPattern")};
    _quadUniforms = {_quadProgram.uniform("uMatrix"), _quadProgram.uniform("uTexture"),
                     _quadProgram.uniform("uMode"), _quadProgram.uniform("uOutline"),
                     _quadProgram.uniform("uUnderlay")};
    _skyUniforms = {_skyProgram.uniform("uInverseViewProjection"), _skyProgram.uniform("uZenith"),
                    _skyProgram.uniform("uHorizon"), _skyProgram.uniform("uBelow")};

    // The core profile needs a vertex array bound for any draw, even with a shader such as the
    // sky's that reads no attributes.
    gl::GenVertexArrays(1, &_emptyVertexArray);
    for (QuadStream* s : {&_worldQuads, &_uiQuads}) {
        gl::GenVertexArrays(1, &s->vertexArray);
        gl::GenBuffers(1, &s->buffer);
        gl::BindVertexArray(s->vertexArray);
        // VertexAttribPointer records the buffer bound at that moment, so the bind comes first.
        // upload can later replace the store without repeating this layout, as the buffer's name
        // stays the same.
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
    // OpenGL keeps an error until it is read, so one check covers all the calls above.
    if (const GLenum error = gl::GetError(); error != GL_NO_ERROR) {
        Console::error("GlRenderer: OpenGL error " + std::to_string(error) + " while setting up");
        return false;
    }
    return true;
}

bool GlRenderer::Impl::bindTarget(glm::ivec2 size) {
    // Same size as last time: the existing buffers are reused, so only a change of resolution
    // allocates.
    if (_target.framebuffer && _target.size == size) {
        gl::BindFramebuffer(GL_FRAMEBUFFER, _target.framebuffer);
        return true;
    }
    releaseTarget();
    gl::GenFramebuffers(1, &_target.framebuffer);
    gl::GenRenderbuffers(1, &_target.color);
    gl::GenRenderbuffers(1, &_target.depth);
    gl::BindRenderbuffer(GL_RENDERBUFFER, _target.color);
    gl::RenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, size.x, size.y);
    gl::BindRenderbuffer(GL_RENDERBUFFER, _target.depth);
    gl::RenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, size.x, size.y);
    gl::BindRenderbuffer(GL_RENDERBUFFER, 0);
    gl::BindFramebuffer(GL_FRAMEBUFFER, _target.framebuffer);
    gl::FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, _target.color);
    gl::FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, _target.depth);
    if (gl::CheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        Console::warning("GlRenderer: no offscreen frame of " + std::to_string(size.x) + " x " +
                         std::to_string(size.y) + "; drawing at the window's size");
        gl::BindFramebuffer(GL_FRAMEBUFFER, 0);
        releaseTarget();
        return false;
    }
    // Recorded only once the framebuffer is complete, so a matching size means a usable target.
    _target.size = size;
    return true;
}

void GlRenderer::Impl::releaseTarget() {
    if (_target.framebuffer) gl::DeleteFramebuffers(1, &_target.framebuffer);
    if (_target.color) gl::DeleteRenderbuffers(1, &_target.color);
    if (_target.depth) gl::DeleteRenderbuffers(1, &_target.depth);
    // Zeroing the handles makes a second call harmless and tells bindTarget to build anew.
    _target = {};
}

GlRenderer::Impl::~Impl() {
    // Without loaded functions the pointers may be null and must not be called.
    if (!gl::functionsLoaded()) return;
    releaseTarget();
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
    // Clear obeys the depth mask and the scissor test, so state left from earlier drawing could
    // otherwise leave old depth or pixels behind.
    gl::DepthMask(GL_TRUE);
    gl::Disable(GL_SCISSOR_TEST);
    Camera* camera = Engine::exists() ? Camera::main() : nullptr;
    const glm::vec4 background = camera ? camera->backgroundColor : glm::vec4(0, 0, 0, 1);
    gl::ClearColor(background.x, background.y, background.z, 1.0f);
    gl::Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    if (!Engine::exists()) return;
    if (camera) {
        _stats.camera = true;
        // The view applies first, then the projection, as vectors stand on the right.
        const glm::mat4 viewProjection = camera->projectionMatrix() * camera->viewMatrix();
        drawWorld(*camera, viewProjection);
    }
    // Canvases are laid out in Screen's size, not the viewport's, so a lower resolution does not
    // move them.
    drawCanvases({static_cast<float>(Screen::width()), static_cast<float>(Screen::height())});
    gl::BindVertexArray(0);
}

void GlRenderer::readPixels(glm::ivec2 size, std::vector<glm::u8vec4>& out) const {
    // A negative side counts as 0, which gives an empty result and no read.
    out.resize(static_cast<std::size_t>(std::max(size.x, 0)) * static_cast<std::size_t>(std::max(size.y, 0)));
    if (out.empty()) return;
    gl::ReadBuffer(GL_BACK);
    // Rows of four-byte pixels are always a multiple of 4, so they arrive without padding: 3
    // pixels take 12 bytes.
    gl::PixelStorei(GL_PACK_ALIGNMENT, 4);
    gl::ReadPixels(0, 0, size.x, size.y, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
    for (glm::u8vec4& p : out) p.w = 255;  // the window is opaque whatever alpha blending left behind
}

void GlRenderer::Impl::useQuadProgram(const glm::mat4& matrix) {
    _quadProgram.use();
    _currentProgram = _quadProgram.id();
    gl::UniformMatrix4fv(_quadUniforms.matrix, 1, GL_FALSE, glm::value_ptr(matrix));
    gl::Uniform1i(_quadUniforms.texture, 0);
    // Unit 0 stays active so that the textures drawQuads binds reach the sampler set above.
    gl::ActiveTexture(GL_TEXTURE0);
    gl::Disable(GL_CULL_FACE);  // quads show both faces
}

// Needs useQuadProgram and the stream's vertex array bound beforehand. The range counts vertices,
// six to a quad: the second and third quads are first 6, count 12.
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
    // Grows at least twofold and never shrinks: with room for 10 quads, 11 quads raise it to 20,
    // while 30 raise it to 30.
    if (bytes > stream.capacity) stream.capacity = std::max(bytes, stream.capacity * 2);
    // Orphaning: the driver hands a fresh store instead of waiting on the last frame's draws.
    gl::BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(stream.capacity), nullptr, GL_STREAM_DRAW);
    if (bytes > 0) gl::BufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), vertices.data());
}

void GlRenderer::Impl::appendQuad(std::vector<QuadVertex>& out, const glm::mat4& toWorld, glm::vec4 r,
                                  glm::vec4 uv, glm::vec4 color) {
    // r and uv: x0, y0, x1, y1.
    const glm::vec3 p00(toWorld * glm::vec4(r.x, r.y, 0.0f, 1.0f));
    // The w of the result is dropped without a divide, so `toWorld` must be affine.
    const glm::vec3 p10(toWorld * glm::vec4(r.z, r.y, 0.0f, 1.0f));
    const glm::vec3 p11(toWorld * glm::vec4(r.z, r.w, 0.0f, 1.0f));
    const glm::vec3 p01(toWorld * glm::vec4(r.x, r.w, 0.0f, 1.0f));
    // Two triangles share the diagonal p00 to p11, with its corners repeated because the draw uses
    // no indices. The colour is not premultiplied here; the fragment shader multiplies by alpha.
    out.push_back({p00, {uv.x, uv.y}, color});
    out.push_back({p10, {uv.z, uv.y}, color});
    out.push_back({p11, {uv.z, uv.w}, color});
    out.push_back({p00, {uv.x, uv.y}, color});
    out.push_back({p11, {uv.z, uv.w}, color});
    out.push_back({p01, {uv.x, uv.w}, color});
}

}  // namespace platform
