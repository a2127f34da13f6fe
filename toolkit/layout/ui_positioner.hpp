#pragma once
// Builds and places UI elements in layout units instead of pixels: every screen is 1000 units
// wide and 1000 units high whatever its size. A box is (left, top, width, height) with x from
// the left edge and y from the top edge. Elements sit on a screen-overlay canvas whose world
// positions are screen pixels from the bottom-left; an element is placed by its world position
// (its centre) and sized by its rectangle. The screen size is read at every call.

#include <cstdint>
#include <memory>
#include <string_view>

#include <glm/vec4.hpp>

#include "platform/render/sprite.hpp"
#include "platform/render/text_anchor.hpp"
#include "toolkit/callbacks.hpp"

namespace platform {
class RectTransform;
class SceneObject;
class SoundPlayer;
}  // namespace platform

namespace toolkit {

using SpritePtr = std::shared_ptr<const platform::Sprite>;

class UIPositioner {
public:
    UIPositioner() = delete;

    // World sprites measure the screen by the camera's view instead: 20 world units for the
    // full height, 20 / H x W for the full width, fixed by the first call of any operation.
    static float cameraSizeX();
    static float cameraSizeY();

    // --- Scale conversions (W, H: the screen in pixels). ---
    static float getScaledX(float x);         // W * x / 1000
    static float getScaledY(float y);         // H * y / 1000
    static float getPixelToX(float x);        // x * 1000 / W
    static float getPixelToY(float y);        // a pixel row from the bottom as units from the top
    static float getScreenPixelToY(float y);  // y * 1000 / H, no flip
    static float getScaledYX();               // H / W

    // --- Creating elements: each is a new scene object under `canvas`. ---
    // A UI image showing `sprite`, centred in the box and sized to it.
    static platform::SceneObject& Image(platform::SceneObject& canvas, SpritePtr sprite, float width,
                                        float height, float left, float top);
    // ... that calls action(object, parameter) on a click.
    static platform::SceneObject& Image(platform::SceneObject& canvas, SpritePtr sprite, float width,
                                        float height, float left, float top, ParameterCallback action,
                                        std::int32_t parameter);
    static platform::SceneObject& Image(platform::SceneObject& canvas, SpritePtr sprite, float width,
                                        float height, float left, float top, Callback action);
    // As Image, without a parent.
    static platform::SceneObject& ImageOnly(SpritePtr sprite, float width, float height, float left,
                                            float top);
    // A UI text centred in the box and sized to it, in the font so named (none when absent),
    // with a font size of fontHeight layout units of the screen height.
    static platform::SceneObject& Label(platform::SceneObject& canvas, std::string_view fontName,
                                        std::string_view text, float width, float height, float left,
                                        float top, float fontHeight, platform::TextAnchor align,
                                        glm::vec4 color);
    // ... with best fit between 1 and that size, and a click action when one is given.
    static platform::SceneObject& Label(platform::SceneObject& canvas, std::string_view fontName,
                                        std::string_view text, float width, float height, float left,
                                        float top, float fontHeight, platform::TextAnchor align,
                                        glm::vec4 color, bool bestFit, ParameterCallback action = {},
                                        std::int32_t parameter = 0);
    // A world sprite at the world origin scaled to cover width x height of the camera's view
    // (left and top are not used).
    static platform::SceneObject& Sprite(platform::SceneObject& canvas, SpritePtr sprite, float width,
                                         float height, float left, float top);
    // A sprite drawn by the canvas (an image that takes no clicks) at the box centre, its
    // rectangle the sprite's size at 100 pixels per unit, scaled to cover the box.
    static platform::SceneObject& SpriteNew(platform::SceneObject& canvas, SpritePtr sprite, float width,
                                            float height, float left, float top);
    // A horizontally stretchable image of three sprites: `name` + "_l", `name`, `name` + "_r",
    // in whole, even pixel sizes so the pieces meet without gaps. Returns the right piece.
    static platform::SceneObject& ImageNonScaled(platform::SceneObject& canvas, std::string_view name,
                                                 float width, float height, float left, float top);
    // A sound player on obj with the clip so named, not playing yet.
    static platform::SoundPlayer& Sound(platform::SceneObject& obj, std::string_view soundName, float volume,
                                        bool loop);

    // --- Placing and reading (elements get a rectangle when they have none). ---
    // Centre obj in the box and size it to the box.
    static platform::SceneObject& Position(platform::SceneObject& obj, float width, float height, float left,
                                           float top);
    static platform::SceneObject& setPositionLabel(platform::SceneObject& obj, float width, float height,
                                                   float left, float top);
    static void setPositionTransform(platform::RectTransform& rect, float width, float height, float left,
                                     float top);
    // Centre obj in the box and scale it to the box instead of resizing it.
    static platform::SceneObject& TemplatePosition(platform::SceneObject& obj, float width, float height,
                                                   float left, float top);
    static platform::SceneObject& setSize(platform::SceneObject& obj, float width, float height);
    // Put the element's top-left corner at layout (x, y).
    static void setPosition(platform::SceneObject& obj, float x, float y);
    static float getX(platform::SceneObject& obj);  // left edge, layout units
    static float getY(platform::SceneObject& obj);  // top edge, layout units from the top
    // Move by x units right and y units down.
    static void shiftPosition(platform::SceneObject& obj, float x, float y);
    static void setPositionNonScaled(platform::SceneObject& obj, float x, float y);  // pixels
    // Position = own position minus the parent's (z = 0).
    static void relativeImage(platform::SceneObject& obj);
    static void setZ(platform::SceneObject& obj, float z);
    // setZ, then play the object's particle effect.
    static void playPartical(platform::SceneObject& obj, float z);
    // The text's preferred size in layout units.
    static float getTextWidth(platform::SceneObject& obj);
    static float getTextHeight(platform::SceneObject& obj);
    static void setText(platform::SceneObject& obj, std::string_view text);
    static void setAlignment(platform::SceneObject& obj, platform::TextAnchor align);
    static void setImage(platform::SceneObject& obj, SpritePtr sprite);
    static void setImageColor(platform::SceneObject& obj, glm::vec4 color);
    static void setTextColor(platform::SceneObject& obj, glm::vec4 color);
    static void setImageVisible(platform::SceneObject& obj, bool visible);
    // Whether the pointer can hit the element and everything below it (its canvas group,
    // added when missing).
    static void setTouchable(platform::SceneObject& obj, bool enabled);
};

}  // namespace toolkit
