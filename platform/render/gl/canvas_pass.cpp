// The canvas pass: every root screen-overlay canvas over the world, its
// images and texts in tree order (children after parents, later siblings on top).
#include <algorithm>
#include <cmath>

#include <glm/gtc/matrix_transform.hpp>

#include "platform/render/gl/renderer_impl.hpp"
#include "platform/scene/scene_object.hpp"
#include "platform/ui/canvas.hpp"
#include "platform/ui/image.hpp"
#include "platform/ui/rect_transform.hpp"
#include "platform/ui/text.hpp"

namespace platform {

// Works in two phases: the walk over the canvases fills _uiVertices and _uiItems, then everything
// is uploaded once and drawn item by item. With the depth test off, the list order alone decides
// what lies on top.
void GlRenderer::Impl::drawCanvases(glm::vec2 screen) {
    _uiVertices.clear();
    _uiItems.clear();
    for (Canvas* canvas : Canvas::rootCanvases()) visitCanvasNode(canvas->transform());
    // Set before the early return, so a frame without elements reports zero.
    _stats.uiElements = static_cast<int>(_uiItems.size());
    if (_uiItems.empty()) return;
    upload(_uiQuads, _uiVertices);
    gl::Disable(GL_DEPTH_TEST);
    gl::DepthMask(GL_FALSE);
    gl::Enable(GL_BLEND);
    // This blend expects source colours already multiplied by their alpha.
    gl::BlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    // Canvas pixels, origin bottom-left; depth is not used, so z never clips.
    useQuadProgram(glm::ortho(0.0f, screen.x, 0.0f, screen.y, -1.0e6f, 1.0e6f));
    gl::BindVertexArray(_uiQuads.vertexArray);
    for (const DrawItem& item : _uiItems) drawQuads(item);
    // Depth writes must come back on, because clearing the depth buffer obeys this mask too.
    gl::DepthMask(GL_TRUE);
}

void GlRenderer::Impl::visitCanvasNode(Transform& node) {
    SceneObject& object = node.sceneObject();
    // Returning here skips the whole subtree, whereas a disabled component below hides only itself
    // and the children are still visited.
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
    // Without a sprite the white texture lets the quad show the plain colour.
    GLuint texture = _textures.white();
    if (const Sprite* sprite = image.sprite.get(); sprite && sprite->texture) {
        const float tw = static_cast<float>(sprite->texture->width());
        const float th = static_cast<float>(sprite->texture->height());
        // The sprite's rect is x, y, width, height in texture pixels: x = 64 and width 32 in a
        // texture 256 wide give u from 0.25 to 0.375.
        uv = {sprite->rect.x / tw, sprite->rect.y / th, (sprite->rect.x + sprite->rect.z) / tw,
              (sprite->rect.y + sprite->rect.w) / th};
        texture = _textures.get(sprite->texture);
        if (image.preserveAspect && sprite->aspect() > 0.0f && r.z > 0.0f && r.w > 0.0f) {
            // Fit inside the rectangle, centred.
            const float aspect = sprite->aspect();
            // A 200 by 100 box with a square sprite has ratio 2 > 1, so the width shrinks to 100
            // and x moves in by 50. A box narrower than the sprite loses height instead.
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
    // Taken before appendQuad() grows the list, so it marks where this quad's vertices begin.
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
    // The limits are set only when best fit is on, so changing unused limits does not alter the
    // style used for the lookup.
    if (text.resizeTextForBestFit) {
        style.bestFitMin = text.resizeTextMinSize;
        style.bestFitMax = text.resizeTextMaxSize;
    }
    style.box = rect.size();
    style.wrap = text.horizontalOverflow == HorizontalWrapMode::Wrap;
    style.lineSpacing = text.lineSpacing;
    style.horizontal = horizontalOf(text.alignment);
    // The image is looked up by text and style. Colour is not part of the style and goes into the
    // vertices instead, so a fade can reuse the same image. The fitted size is worked out only on
    // a miss.
    const gl::TextImage* image = _texts.find(text, text.text, style);
    if (!image) image = &_texts.store(text, text.text, style, *font, std::max(1, text.fittedFontSize()));
    if (!image->texture) return;

    const glm::vec4 r = rect.rect();
    const glm::vec2 block(image->block);
    const int h = horizontalOf(text.alignment);
    const int v = verticalOf(text.alignment);
    // For a box at x = 0, 200 wide, and a block of 80, left is 0, 60 or 120 for left, centre and
    // right alignment.
    float left = h < 0 ? r.x : h == 0 ? r.x + (r.z - block.x) * 0.5f : r.x + r.z - block.x;
    // y grows upward, so top is the block's upper edge: centred in a box from 0 to 100, a block 40
    // high has its top at 70 and its bottom at 30.
    float top = v > 0 ? r.y + r.w : v == 0 ? r.y + (r.w + block.y) * 0.5f : r.y + block.y;
    const glm::mat4 toWorld = text.transform().localToWorldMatrix();
    // Unrotated, unscaled text lands on whole pixels, so filtering keeps it sharp.
    if (toWorld[0][0] == 1.0f && toWorld[1][1] == 1.0f && toWorld[0][1] == 0.0f && toWorld[1][0] == 0.0f) {
        const float x = toWorld[3][0] + left;
        const float y = toWorld[3][1] + top;
        // The rounding difference is found in canvas space but added to the local offset, which
        // works only because the check above rules out rotation and scale. A left of 10.5 under a
        // translation of 0.25 sits at 10.75, so it gains 0.25 and lands on 11.
        left += std::round(x) - x;
        top += std::round(y) - y;
    }
    const float pad = static_cast<float>(image->pad);
    DrawItem item;
    item.first = static_cast<int>(_uiVertices.size());
    // The quad grows by the padding on every side, so the block itself stays where the alignment
    // put it while the full texture is mapped.
    appendQuad(_uiVertices, toWorld, {left - pad, top - block.y - pad, left + block.x + pad, top + pad},
               {0, 0, 1, 1}, color);
    item.count = 6;
    item.texture = image->texture;
    item.mode = QuadMode::Text;
    _uiItems.push_back(item);
}

}  // namespace platform
