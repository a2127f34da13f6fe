/*
 * Holds the state of a text in the world and works out its preferred size. Setting a font also
 * picks that font's material from a cache kept as an engine service. The box is found or added on
 * demand, and preferredHeight needs it only when wrapping.
 */
#include "platform/render/text_mesh.hpp"

#include <algorithm>
#include <cmath>
#include <map>

#include "platform/core/console.hpp"
#include "platform/engine/engine.hpp"
#include "platform/render/text_layout.hpp"
#include "platform/scene/scene_object.hpp"
#include "platform/ui/rect_transform.hpp"

namespace platform {
namespace {

// Text is measured at one size and scaled, so sizes stay exactly proportional.
constexpr int kMeasureSize = 100;

struct FontMaterials {
    std::map<std::string, std::shared_ptr<FontMaterial>> byFont;  // by font file
};

}  // namespace

std::shared_ptr<FontMaterial> FontMaterial::sharedFor(const Font& font) {
    // Keyed by path, so two Font objects with the same path share one material. A new key starts
    // as a null slot, filled just below.
    auto& slot = Engine::current().service<FontMaterials>().byFont[font.path()];
    if (!slot) {
        slot = std::make_shared<FontMaterial>();
        slot->name = font.name() + " Material";
    }
    return slot;
}

TextMesh::TextMesh() { setFont(Font::defaultFont()); }

TextMesh::TextMesh(std::string t) : TextMesh() { text = std::move(t); }

void TextMesh::awake() { rectTransform(); }

void TextMesh::setFont(std::shared_ptr<Font> font) {
    _font = std::move(font);
    // Without a font the mesh gets a material of its own, so _material is not null when
    // fontSharedMaterial dereferences it.
    _material = _font ? FontMaterial::sharedFor(*_font) : std::make_shared<FontMaterial>();
}

FontMaterial& TextMesh::fontSharedMaterial() { return *_material; }

void TextMesh::setFontSharedMaterial(std::shared_ptr<FontMaterial> material) {
    if (!material) {
        Console::error("TextMesh: a null font material was refused");
        return;
    }
    _material = std::move(material);
}

glm::u8vec4 TextMesh::faceColor() const {
    // Adding 0.5 makes the truncating cast round to nearest: 0.5 becomes 128, and 1 becomes 255.5
    // and then 255, still within a byte.
    const glm::vec4 c = glm::clamp(color, 0.0f, 1.0f) * 255.0f + 0.5f;
    return glm::u8vec4(c);
}

RectTransform& TextMesh::rectTransform() {
    // The cached box is looked up again once it is unset or being destroyed.
    if (!_rect || _rect->isDestroying()) {
        RectTransform* found = sceneObject().getComponent<RectTransform>();
        _rect = found ? found : &sceneObject().addComponent<RectTransform>(20.0f, 5.0f);
    }
    return *_rect;
}

float TextMesh::preferredWidth() {
    if (!_font) return 0.0f;
    const TextMetrics m = measureText(*_font, text, kMeasureSize, 0.0f);
    // At font size 36, 500 measured pixels become 500 * 36 * 0.1 / 100 = 18 world units.
    return static_cast<float>(m.width) * fontSize * kWorldUnitsPerFontSize / kMeasureSize;
}

float TextMesh::preferredHeight() {
    if (!_font) return 0.0f;
    const float scale = fontSize * kWorldUnitsPerFontSize / kMeasureSize;  // world units per measured pixel
    // Converts the box width to measured pixels: at size 36 the scale is 0.036, so a box 18 wide
    // wraps at 500. A scale of zero or less turns wrapping off and avoids the division.
    const float wrap = wordWrapping && scale > 0.0f ? rectTransform().width() / scale : 0.0f;
    const TextMetrics m = measureText(*_font, text, kMeasureSize, wrap);
    return static_cast<float>(m.height) * scale;
}

}  // namespace platform
