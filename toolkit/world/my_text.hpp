#pragma once
// One world text (a text mesh) and the few adjustments the toolkit needs. Outline and underlay
// live in the font's shared material: they change every text drawn with that material.

#include <glm/vec2.hpp>
#include <glm/vec4.hpp>

#include "platform/core/object_ref.hpp"
#include "platform/render/text_mesh.hpp"
#include "platform/scene/scene_object.hpp"
#include "platform/ui/rect_transform.hpp"

namespace toolkit {

class MyText {
public:
    platform::ObjectRef<platform::SceneObject> sceneObject;  // carries the text
    platform::ObjectRef<platform::TextMesh> textMesh;
    platform::ObjectRef<platform::RectTransform> rect;  // the box, world units

    // Shrinks the font in one step so a one-line text fits the box width; a text that fits,
    // or a box without width, keeps its size.
    void checkSize();
    // Outline width as a fraction of the glyph size (0..1).
    void setOutline(float width, glm::vec4 color);
    void disableOutline();
    // Offsets -1..1 of the glyph size, dilate -1..1, softness 0..1.
    void setUnderlaying(float offsetX, float offsetY, glm::vec4 color, float dilate, float softness);
    void disableUnderlaying();
    void setWrapped(bool wrapped);
};

}  // namespace toolkit
