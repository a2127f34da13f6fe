#pragma once
// A label with an icon beside it, laid out as one group inside a box (layout units) and
// aligned left, right or centred. The label never grows past the room the icon leaves; best
// fit shrinks its font when the text is wider than that.

#include <cstdint>
#include <string>
#include <string_view>

#include <glm/vec4.hpp>

#include "platform/core/object_ref.hpp"
#include "platform/scene/scene_object.hpp"

namespace toolkit {

class UILabelImage {
public:
    static constexpr int ALIGN_LEFT = 0;
    static constexpr int ALIGN_RIGHT = 1;
    static constexpr int ALIGN_CENTER = 2;

    platform::ObjectRef<platform::SceneObject> sceneObject;  // the group
    platform::ObjectRef<platform::SceneObject> text;         // the label element
    platform::ObjectRef<platform::SceneObject> image;        // the icon element
    int align = ALIGN_LEFT;
    float gap = 0.0f;  // layout units between icon and label
    float width = 0.0f;
    float height = 0.0f;
    float left = 0.0f;
    float top = 0.0f;
    float imageWidth = 0.0f;
    bool imageBeforeLabel = true;

    // Builds the group under `canvas`: the label (font fontName, best fit up to fontHeight)
    // and the icon (the sprite so named, imageWidth x height), then sets the text.
    UILabelImage(platform::SceneObject& canvas, float width, float height, float left, float top,
                 float imageWidth, float fontHeight, float gap, std::string_view sprite,
                 std::string_view fontName, std::string_view textLabel, int align, glm::vec4 color,
                 bool imageBeforeLabel);

    // Sets the label and lays the group out again; other align values only set the text.
    void setText(std::string_view textLabel);
    void setText(std::int32_t value);
    void setImage(std::string_view sprite);
    void setActive(bool active);
};

}  // namespace toolkit
