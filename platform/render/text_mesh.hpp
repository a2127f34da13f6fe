#pragma once
// A text drawn in the world. Its box is the object's RectTransform (world
// units; added when missing). Font sizes follow the engine's world-text
// scale: a size of 10 makes a font of 1 world unit per em. Outline and
// underlay live in the font material, shared by every text mesh that uses it:
// by default the one material of its font.

#include <memory>
#include <string>

#include <glm/glm.hpp>

#include "platform/render/font.hpp"
#include "platform/render/text_anchor.hpp"
#include "platform/core/object_ref.hpp"
#include "platform/scene/component.hpp"

namespace platform {

class RectTransform;

struct FontMaterial {
    std::string name;
    bool outlineEnabled = false;
    float outlineWidth = 0.0f;  // fraction of the glyph size, 0..1
    glm::vec4 outlineColor{0.0f, 0.0f, 0.0f, 1.0f};
    bool underlayEnabled = false;
    glm::vec4 underlayColor{0.0f, 0.0f, 0.0f, 0.5f};
    glm::vec2 underlayOffset{0.0f};  // -1..1, fraction of the glyph size
    float underlayDilate = 0.0f;     // -1..1
    float underlaySoftness = 0.0f;   // 0..1

    // The default material of a font, one per font and engine.
    static std::shared_ptr<FontMaterial> sharedFor(const Font& font);
};

class TextMesh : public Component {
public:
    static constexpr float kWorldUnitsPerFontSize = 0.1f;

    TextMesh();  // DejaVu Sans, size 36, white, centred
    explicit TextMesh(std::string text);

    std::string text;
    float fontSize = 36.0f;
    glm::vec4 color{1.0f};
    TextAnchor alignment = TextAnchor::MiddleCenter;
    bool wordWrapping = false;

    const std::shared_ptr<Font>& font() const { return _font; }
    // Changing the font also moves to that font's shared material.
    void setFont(std::shared_ptr<Font> font);
    // The material drawn with; changing it changes every text mesh sharing it.
    FontMaterial& fontSharedMaterial();
    void setFontSharedMaterial(std::shared_ptr<FontMaterial> material);

    void setFaceColor(glm::u8vec4 c) { color = glm::vec4(c) / 255.0f; }
    glm::u8vec4 faceColor() const;

    RectTransform& rectTransform();
    // Widest line unwrapped, world units.
    float preferredWidth();
    // All lines (wrapped at the box width when wrapping), world units.
    float preferredHeight();

protected:
    void awake() override;

private:
    std::shared_ptr<Font> _font;
    std::shared_ptr<FontMaterial> _material;
    ObjectRef<RectTransform> _rect;
};

}  // namespace platform
