// The world pass: opaque meshes as they are found, then the sky behind them,
// then the transparent ones (meshes with alpha, sprites, particles, text
// meshes) sorted by sorting order and far to near.
#include <algorithm>
#include <vector>

#include <glm/gtc/type_ptr.hpp>

#include "platform/engine/engine.hpp"
#include "platform/render/camera.hpp"
#include "platform/render/gl/renderer_impl.hpp"
#include "platform/render/mesh_renderer.hpp"
#include "platform/render/particle_effect.hpp"
#include "platform/render/skinned_mesh_renderer.hpp"
#include "platform/render/sprite_renderer.hpp"
#include "platform/render/text_mesh.hpp"
#include "platform/scene/scene_object.hpp"
#include "platform/ui/rect_transform.hpp"

namespace platform {
namespace {

// An outline or underlay width of 1 reaches this fraction of the em.
constexpr float kEffectEm = 0.2f;
// A material alpha from this value up takes the opaque path and is then drawn with alpha exactly
// 1, so rounding just below 1 does not cost a mesh its depth writes: 0.9995 is opaque, 0.99 is
// sorted and blended.
constexpr float kOpaqueAlpha = 0.999f;

// Scales the colour by its own alpha, as the ONE, ONE_MINUS_SRC_ALPHA blend expects: (1, 0.5, 0,
// 0.5) becomes (0.5, 0.25, 0, 0.5).
glm::vec4 premultiplied(glm::vec4 c) { return {glm::vec3(c) * c.w, c.w}; }

// A negative determinant means an odd number of axes is flipped: scale (-1, 1, 1) mirrors, while
// (-1, -1, 1) is only a rotation and does not.
bool mirrors(const glm::mat4& m) { return glm::determinant(glm::mat3(m)) < 0.0f; }

}  // namespace

// Moves the background 45% of the way to white, so a channel of 0.2 becomes 0.56. The sky and the
// mesh fog both take their colour from here; if they differed, hazed ground would show an edge
// against the sky.
glm::vec3 GlRenderer::Impl::horizonOf(const Camera& camera) {
    return glm::mix(glm::vec3(camera.backgroundColor), glm::vec3(1.0f), 0.45f);
}

void GlRenderer::Impl::drawSky(const Camera& camera, const glm::mat4& viewProjection) {
    const glm::vec3 zenith(camera.backgroundColor);
    const glm::vec3 horizon = horizonOf(camera);
    // With haze, the world's far edge fades to the horizon colour: the sky
    // below the horizon is haze too, so no edge shows where the ground ends.
    const glm::vec3 below = settings.fogDistance > 0.0f ? horizon : glm::mix(zenith, horizon, 0.5f) * 0.85f;
    // Drawn after the opaque meshes, on the far plane: only the pixels they left
    // uncovered pass the depth test, so the ground is not shaded over sky.
    gl::Enable(GL_DEPTH_TEST);
    // LEQUAL matters: a fragment exactly on the far plane equals a depth buffer cleared to 1, and
    // LESS would reject it.
    gl::DepthFunc(GL_LEQUAL);
    gl::Disable(GL_BLEND);
    // Culling stays off after this. It comes back when the next mesh goes through useMeshProgram,
    // which sees a different current program and sets its state again.
    gl::Disable(GL_CULL_FACE);
    gl::DepthMask(GL_FALSE);
    _skyProgram.use();
    // Must follow each program switch; with a stale id, useMeshProgram would return early and mesh
    // uniforms would go to the sky program.
    _currentProgram = _skyProgram.id();
    const glm::mat4 inverse = glm::inverse(viewProjection);
    gl::UniformMatrix4fv(_skyUniforms.inverseViewProjection, 1, GL_FALSE, glm::value_ptr(inverse));
    gl::Uniform3f(_skyUniforms.zenith, zenith.x, zenith.y, zenith.z);
    gl::Uniform3f(_skyUniforms.horizon, horizon.x, horizon.y, horizon.z);
    gl::Uniform3f(_skyUniforms.below, below.x, below.y, below.z);
    gl::BindVertexArray(_emptyVertexArray);
    gl::DrawArrays(GL_TRIANGLES, 0, 3);
    // Depth clears obey this mask too, so leaving it off would also stop a later clear from
    // working.
    gl::DepthMask(GL_TRUE);
}

// Uploads the values shared by all meshes only when the program changes. _viewProjection,
// _cameraPosition and _horizon must therefore be set before the first mesh is drawn; a change made
// while this program stays current is not picked up here.
void GlRenderer::Impl::useMeshProgram() {
    if (_currentProgram == _meshProgram.id()) return;
    _meshProgram.use();
    _currentProgram = _meshProgram.id();
    gl::UniformMatrix4fv(_meshUniforms.viewProjection, 1, GL_FALSE, glm::value_ptr(_viewProjection));
    // Normalising a zero vector would divide by zero and give NaN lighting, so a zero direction
    // falls back to light from straight above.
    const glm::vec3 l = glm::length(settings.lightDirection) > 0.0f ? glm::normalize(settings.lightDirection)
                                                                    : glm::vec3(0, 1, 0);
    gl::Uniform3f(_meshUniforms.lightDirection, l.x, l.y, l.z);
    gl::Uniform3f(_meshUniforms.lightColor, settings.lightColor.x, settings.lightColor.y,
                  settings.lightColor.z);
    gl::Uniform3f(_meshUniforms.ambient, settings.ambientColor.x, settings.ambientColor.y,
                  settings.ambientColor.z);
    gl::Uniform3f(_meshUniforms.cameraPosition, _cameraPosition.x, _cameraPosition.y, _cameraPosition.z);
    gl::Uniform3f(_meshUniforms.fogColor, _horizon.x, _horizon.y, _horizon.z);
    gl::Uniform1f(_meshUniforms.pattern, std::max(settings.groundPattern, 0.0f));
    gl::Uniform2f(_meshUniforms.fog, std::max(settings.fogStart, 0.0f), std::max(settings.fogDistance, 0.0f));
    gl::Enable(GL_CULL_FACE);
    gl::CullFace(GL_BACK);
}

void GlRenderer::Impl::drawMesh(const gl::GpuMesh& mesh, const glm::mat4& model, glm::vec4 color, bool lit) {
    useMeshProgram();
    // The inverse transpose keeps normals perpendicular to their faces under uneven scale: with
    // scale (2, 1, 1) the normal's x is halved rather than doubled. The result is not necessarily
    // of unit length.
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

// Camera values go into members first because the collecting and drawing helpers read them from
// there. The depth and blend state is also set before the loop, since opaque meshes are drawn
// inside it and not queued.
void GlRenderer::Impl::drawWorld(const Camera& camera, const glm::mat4& viewProjection) {
    _viewProjection = viewProjection;
    const Transform& ct = camera.transform();
    const glm::vec3 cameraPosition = ct.position();
    const glm::vec3 cameraForward = ct.forward();
    _cameraPosition = cameraPosition;
    _horizon = horizonOf(camera);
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
    // Comes before the early return so that a world without transparent items still gets its sky,
    // and before the blended items because they write no depth and the sky would paint over them.
    if (settings.skyGradient) drawSky(camera, viewProjection);
    if (_transparent.empty()) return;

    // Lower sorting orders first, then far to near, as transparent surfaces need.
    std::sort(_transparent.begin(), _transparent.end(), [](const DrawItem& a, const DrawItem& b) {
        // Sorting order outranks distance: items (order 0, distance 5), (0, 10) and (1, 20) draw
        // as 10, 5, 20, so the last is on top although it is farthest.
        if (a.sortingOrder != b.sortingOrder) return a.sortingOrder < b.sortingOrder;
        return a.distance > b.distance;
    });
    // All quads share one buffer, uploaded once after collection. Sorting moved only the items,
    // not the vertices, so each item's first and count still point at its own range.
    upload(_worldQuads, _worldVertices);
    gl::Enable(GL_BLEND);
    gl::BlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    // Transparent items are still tested against opaque depth but write none, so one cannot cut
    // holes into another drawn after it.
    gl::DepthMask(GL_FALSE);
    for (const DrawItem& item : _transparent) {
        // Items with a mesh carry their own model matrix; the others are ranges of _worldQuads.
        // Both kinds may alternate after sorting, so program and vertex array are set per item.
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

// Draws an opaque mesh at once and queues everything else. The distance is depth along the view
// direction, not the straight-line distance, and is negative behind the camera. A renderer of none
// of the handled kinds leaves mesh null and is skipped.
void GlRenderer::Impl::collectRenderer(Renderer& renderer, const glm::vec3& cameraPosition,
                                       const glm::vec3& cameraForward) {
    const Transform& t = renderer.transform();
    const float distance = glm::dot(t.position() - cameraPosition, cameraForward);
    const gl::GpuMesh* mesh = nullptr;
    if (auto* m = dynamic_cast<MeshRenderer*>(&renderer)) {
        mesh = _meshes.get(m->mesh());
    } else if (auto* s = dynamic_cast<SkinnedMeshRenderer*>(&renderer)) {
        // Looked up by renderer, not by shared mesh: two renderers of one mesh can have different
        // blend shape weights and so different vertices.
        mesh = _meshes.get(*s);
    } else if (auto* sprite = dynamic_cast<SpriteRenderer*>(&renderer)) {
        addSprite(*sprite, distance);
        return;
    } else if (auto* effect = dynamic_cast<ParticleEffect*>(&renderer)) {
        addParticles(*effect, distance);
        return;
    }
    if (!mesh || mesh->vertexCount == 0) return;
    // Read through sharedMaterial() because material() would give the renderer its own copy just
    // for being drawn.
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
    // The pixels-per-unit check also guards the division in worldSize().
    if (!sprite || !sprite->texture || sprite->pixelsPerUnit <= 0.0f) return;
    const glm::vec4 color = renderer.color * renderer.sharedMaterial()->color;
    if (color.w <= 0.0f) return;
    const glm::vec2 size = sprite->worldSize();
    // The pivot lands on the object's origin: a 200 x 100 pixel sprite at 100 pixels per unit with
    // pivot (0.5, 0.5) spans (-1, -0.5) to (1, 0.5).
    const glm::vec2 lo = -sprite->pivot * size;
    const float tw = static_cast<float>(sprite->texture->width());
    const float th = static_cast<float>(sprite->texture->height());
    // Left, bottom, right and top as fractions of the texture: rect (64, 0, 32, 32) in a 128 x 64
    // texture gives (0.5, 0, 0.75, 0.5).
    glm::vec4 uv{sprite->rect.x / tw, sprite->rect.y / th, (sprite->rect.x + sprite->rect.z) / tw,
                 (sprite->rect.y + sprite->rect.w) / th};
    // Flipping swaps texture coordinates only, so the quad keeps its place even when the pivot is
    // off centre.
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

// The whole effect becomes one item sorted by its object's position, so its particles blend in
// pool order and are not sorted among themselves. Their positions are already in world space,
// hence no model matrix.
void GlRenderer::Impl::addParticles(ParticleEffect& effect, float distance) {
    const int count = effect.particleCount();
    if (count == 0) return;
    const Material& material = *effect.sharedMaterial();
    DrawItem item;
    item.first = static_cast<int>(_worldVertices.size());
    const Particle* particles = effect.particles();
    for (int i = 0; i < count; ++i) {
        const Particle& p = particles[i];
        // Half the size along the camera's axes turns each quad to the screen: size 0.2 reaches
        // 0.1 to each side of the position.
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
    // Without a texture the cache returns the white one, and the mode gives the particle its
    // shape.
    item.mode = material.mainTexture ? QuadMode::Textured : QuadMode::Disc;
    item.texture = _textures.get(material.mainTexture);
    item.sortingOrder = effect.sortingOrder;
    item.distance = distance;
    _transparent.push_back(item);
    _stats.particles += count;
}

// Rasterises at a fixed pixel size and scales the quad into the world, so moving the camera does
// not remake the image. Colours stay out of the style for the same reason; they are applied to the
// item instead.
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
    // The box is converted to raster pixels so that wrapping fits the world rectangle: 2 units at
    // a scale of 0.01 are 200 pixels.
    style.box = rect.size() / scale;
    style.wrap = text.wordWrapping;
    style.horizontal = horizontalOf(text.alignment);
    // At 64 pixels per em a full-width effect is 12.8 pixels, so an outline width of 0.5 gives
    // 6.4.
    const float effect = kEffectEm * static_cast<float>(px);
    if (fm.outlineEnabled && fm.outlineWidth > 0.0f)
        style.outline = std::clamp(fm.outlineWidth, 0.0f, 1.0f) * effect;
    // When disabled, the underlay fields keep their defaults, so editing its offset or softness
    // does not cause a new raster.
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
    // Aligns the text block, without its margin, in the rectangle. For x -1, width 2 and a block 1
    // wide, left is -1, centred -0.5 and right 0.
    const float left = h < 0 ? r.x : h == 0 ? r.x + (r.z - block.x) * 0.5f : r.x + r.z - block.x;
    // The upper edge of the block, as y points up: for y -0.5, height 1 and a block 0.5 high, top
    // alignment gives 0.5, middle 0.25 and bottom 0.
    const float top = v > 0 ? r.y + r.w : v == 0 ? r.y + (r.w + block.y) * 0.5f : r.y + block.y;
    const float pad = static_cast<float>(image->pad) * scale;
    DrawItem item;
    item.first = static_cast<int>(_worldVertices.size());
    // The quad grows by the pad on each side to match the full texture, so an outline or underlay
    // does not shift the letters.
    appendQuad(_worldVertices, text.transform().localToWorldMatrix(),
               {left - pad, top - block.y - pad, left + block.x + pad, top + pad}, {0, 0, 1, 1}, text.color);
    item.count = 6;
    item.texture = image->texture;
    item.mode = QuadMode::Text;
    const float fade = text.color.w;
    // The text's alpha is multiplied in before premultiplying, so the outline fades with the
    // letters: 0.8 under a text alpha of 0.5 gives 0.4.
    if (style.outline > 0.0f) item.outline = premultiplied(fm.outlineColor * glm::vec4(1, 1, 1, fade));
    if (style.underlay) item.underlay = premultiplied(fm.underlayColor * glm::vec4(1, 1, 1, fade));
    item.distance = distance;
    _transparent.push_back(item);
}

}  // namespace platform
