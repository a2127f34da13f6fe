/*
 * Builds, places and measures UI elements in layout units, where the screen is 1000 wide and 1000
 * high and y runs down from the top. Creating functions make an object, add its component and hand
 * it to the placing functions, which convert the box to pixels with y running up and set the size
 * and the centre. The screen size is read anew at each call, so elements already placed do not
 * follow a later resize. The camera size, in contrast, is stored once per engine, and the public
 * functions fix it before doing anything else.
 */
#include "toolkit/layout/ui_positioner.hpp"

#include <string>
#include <utility>

#include <glm/glm.hpp>

#include "platform/app/screen.hpp"
#include "platform/assets/sound_player.hpp"
#include "platform/engine/engine.hpp"
#include "platform/render/particle_effect.hpp"
#include "platform/render/sprite_renderer.hpp"
#include "platform/scene/scene_object.hpp"
#include "platform/ui/canvas_group.hpp"
#include "platform/ui/image.hpp"
#include "platform/ui/rect_transform.hpp"
#include "platform/ui/text.hpp"
#include "toolkit/input/ui_click.hpp"
#include "toolkit/layout/ui_resources.hpp"

namespace toolkit {

namespace {

// World units. The set flag marks whether the size has been worked out, since the service starts
// out with zeros.
struct CameraSize {
    bool set = false;
    float x = 0.0f;
    float y = 0.0f;
};

// Fixed at the first use of any operation, per engine: the view size follows the screen as it
// was then, not as it is resized later.
CameraSize& cameraSize() {
    CameraSize& size = platform::Engine::current().service<CameraSize>();
    if (!size.set) {
        size.set = true;
        // The view is 20 units high and its width follows the screen's proportions: 1920 x 1080
        // gives about 35.56.
        size.y = 20.0f;
        size.x = 20.0f / static_cast<float>(platform::Screen::height()) *
                 static_cast<float>(platform::Screen::width());
    }
    return size;
}

// Called for its side effect: whichever operation runs first fixes the size, even one that does
// not need it.
void fixCameraSize() { cameraSize(); }

float screenW() { return static_cast<float>(platform::Screen::width()); }
float screenH() { return static_cast<float>(platform::Screen::height()); }

// Adds a missing RectTransform, so use it where a size is about to be written; rectSize only
// reads.
platform::RectTransform& rectOf(platform::SceneObject& obj) {
    if (auto* rect = obj.getComponent<platform::RectTransform>()) {
        return *rect;
    }
    return obj.addComponent<platform::RectTransform>();
}

// An object without a RectTransform counts as a point, so its position is also its top-left
// corner.
glm::vec2 rectSize(const platform::SceneObject& obj) {
    const auto* rect = obj.getComponent<platform::RectTransform>();
    return rect ? rect->size() : glm::vec2(0.0f);
}

// Takes the top-left corner of a box and gives its centre in pixels from the bottom-left. On a
// 1000 x 500 screen, a box 200 x 100 at left 100, top 50 has its centre at (200, 450).
glm::vec2 boxCentre(float width, float height, float left, float top) {
    const float w = screenW();
    const float h = screenH();
    return {w * left / 1000.0f + w * width / 1000.0f * 0.5f,
            (1000.0f - top - height) * h / 1000.0f + h * height / 1000.0f * 0.5f};
}

// Each axis has its own scale, so equal width and height give a square only on a square screen.
glm::vec2 boxSize(float width, float height) {
    return {screenW() * width / 1000.0f, screenH() * height / 1000.0f};
}

// The parent is attached before callers set a world position, so that position is the last word on
// where the object ends up.
platform::SceneObject& child(platform::SceneObject& parent, std::string name) {
    platform::SceneObject& object = platform::SceneObject::create(std::move(name));
    object.transform().setParent(&parent.transform(), false);
    return object;
}

// Resets z to 0, so a z set with setZ is lost at the next placement that goes through here.
void setWorldXY(platform::SceneObject& obj, glm::vec2 position) {
    obj.transform().setPosition({position, 0.0f});
}

// A null canvas gives an object without a parent, which is how ImageOnly uses it.
platform::SceneObject& imageIn(platform::SceneObject* canvas, SpritePtr sprite, float width, float height,
                               float left, float top) {
    platform::SceneObject& object = canvas ? child(*canvas, "Image") : platform::SceneObject::create("Image");
    object.addComponent<platform::Image>(std::move(sprite));
    UIPositioner::Position(object, width, height, left, top);
    return object;
}

// A piece of ImageNonScaled: centred at a whole pixel, sized in whole pixels.
platform::SceneObject& piece(platform::SceneObject& root, const char* name, SpritePtr sprite, int centreX,
                             int centreY, int width, int height) {
    platform::SceneObject& object = child(root, name);
    object.addComponent<platform::Image>(std::move(sprite));
    rectOf(object).setSize({static_cast<float>(width), static_cast<float>(height)});
    setWorldXY(object, {static_cast<float>(centreX), static_cast<float>(centreY)});
    return object;
}

}  // namespace

float UIPositioner::cameraSizeX() { return cameraSize().x; }
float UIPositioner::cameraSizeY() { return cameraSize().y; }

// Converts a length or an offset from the left edge. On a screen 800 wide, 250 becomes 200 pixels.
float UIPositioner::getScaledX(float x) {
    fixCameraSize();
    return screenW() * x / 1000.0f;
}

// Converts a vertical length without flipping it, so the result is not a position counted from the
// bottom.
float UIPositioner::getScaledY(float y) {
    fixCameraSize();
    return screenH() * y / 1000.0f;
}

float UIPositioner::getPixelToX(float x) {
    fixCameraSize();
    return x * 1000.0f / screenW();
}

// For positions: flips the axis. On a screen 500 high, pixel 100 from the bottom becomes 800 from
// the top.
float UIPositioner::getPixelToY(float y) {
    fixCameraSize();
    return (screenH() - y) * 1000.0f / screenH();
}

// For lengths, or positions already counted from the top: no flip, so 100 pixels of 500 become
// 200.
float UIPositioner::getScreenPixelToY(float y) {
    fixCameraSize();
    return y * 1000.0f / screenH();
}

// Multiplying a layout height by this gives the layout width of the same pixel length. On a 1000 x
// 500 screen it is 0.5: height 100 and width 50 are both 50 pixels.
float UIPositioner::getScaledYX() {
    fixCameraSize();
    return screenH() / screenW();
}

platform::SceneObject& UIPositioner::Image(platform::SceneObject& canvas, SpritePtr sprite, float width,
                                           float height, float left, float top) {
    fixCameraSize();
    return imageIn(&canvas, std::move(sprite), width, height, left, top);
}

platform::SceneObject& UIPositioner::Image(platform::SceneObject& canvas, SpritePtr sprite, float width,
                                           float height, float left, float top, ParameterCallback action,
                                           std::int32_t parameter) {
    fixCameraSize();
    platform::SceneObject& object = Image(canvas, std::move(sprite), width, height, left, top);
    // The object has just been created, so a UIClick can be added without looking for an existing
    // one.
    object.addComponent<UIClick>().addClickEvent(std::move(action), parameter);
    return object;
}

platform::SceneObject& UIPositioner::Image(platform::SceneObject& canvas, SpritePtr sprite, float width,
                                           float height, float left, float top, Callback action) {
    fixCameraSize();
    platform::SceneObject& object = Image(canvas, std::move(sprite), width, height, left, top);
    object.addComponent<UIClick>().addClickEvent(std::move(action));
    return object;
}

platform::SceneObject& UIPositioner::ImageOnly(SpritePtr sprite, float width, float height, float left,
                                               float top) {
    fixCameraSize();
    return imageIn(nullptr, std::move(sprite), width, height, left, top);
}

platform::SceneObject& UIPositioner::Label(platform::SceneObject& canvas, std::string_view fontName,
                                           std::string_view text, float width, float height, float left,
                                           float top, float fontHeight, platform::TextAnchor align,
                                           glm::vec4 color) {
    fixCameraSize();
    platform::SceneObject& object = child(canvas, "Label");
    auto& label = object.addComponent<platform::Text>(std::string(text));
    label.font = UIResources::getFont(fontName);
    label.alignment = align;
    label.color = color;
    // The font size follows the screen height and is truncated to whole pixels: fontHeight 45 on a
    // screen 500 high gives 22.
    label.fontSize = static_cast<int>(screenH() * fontHeight / 1000.0f);
    Position(object, width, height, left, top);
    return object;
}

platform::SceneObject& UIPositioner::Label(platform::SceneObject& canvas, std::string_view fontName,
                                           std::string_view text, float width, float height, float left,
                                           float top, float fontHeight, platform::TextAnchor align,
                                           glm::vec4 color, bool bestFit, ParameterCallback action,
                                           std::int32_t parameter) {
    fixCameraSize();
    platform::SceneObject& object =
        Label(canvas, fontName, text, width, height, left, top, fontHeight, align, color);
    // Not null: the Label overload called above has just added the Text.
    auto* label = object.getComponent<platform::Text>();
    label->resizeTextForBestFit = bestFit;
    // The largest size equals the normal font size, so best fit can shrink the text but not
    // enlarge it.
    label->resizeTextMaxSize = static_cast<int>(screenH() * fontHeight / 1000.0f);
    label->resizeTextMinSize = 1;
    // Without an action no UIClick is added, so a plain label does not handle presses.
    if (action) {
        object.addComponent<UIClick>().addClickEvent(std::move(action), parameter);
    }
    return object;
}

// Sized in world units against the fixed camera size, not in canvas pixels. The left and top are
// not used: the sprite is put at the world origin.
platform::SceneObject& UIPositioner::Sprite(platform::SceneObject& canvas, SpritePtr sprite, float width,
                                            float height, float /*left*/, float /*top*/) {
    fixCameraSize();
    platform::SceneObject& object = child(canvas, "Sprite");
    auto& renderer = object.addComponent<platform::SpriteRenderer>(sprite);
    const glm::vec2 unscaled = renderer.size();  // world units
    // 1000 units cover the whole view, so with a view 35.56 wide a width of 500 covers 17.78 world
    // units.
    const glm::vec2 cover{width * cameraSizeX() / 1000.0f, height * cameraSizeY() / 1000.0f};
    glm::vec3 scale = object.transform().localScale();
    // A missing or empty sprite has nothing to scale.
    if (unscaled.x > 0.0f) scale.x = cover.x / unscaled.x;
    if (unscaled.y > 0.0f) scale.y = cover.y / unscaled.y;
    object.transform().setLocalScale(scale);
    object.transform().setPosition({0.0f, 0.0f, 0.0f});
    return object;
}

platform::SceneObject& UIPositioner::SpriteNew(platform::SceneObject& canvas, SpritePtr sprite, float width,
                                               float height, float left, float top) {
    fixCameraSize();
    platform::SceneObject& object = child(canvas, "Sprite");
    // Size and pivot are read now because the sprite is moved into the Image below.
    const glm::vec2 pixels = sprite ? sprite->pixelSize() : glm::vec2(0.0f);
    const glm::vec2 pivot = sprite ? sprite->pivot : glm::vec2(0.5f);
    // Drawn by the canvas, in its pixels: an image as large as the sprite at 100 pixels per
    // unit, around the sprite's pivot, scaled up to the box. It takes no clicks, as a sprite
    // does not.
    auto& image = object.addComponent<platform::Image>(std::move(sprite));
    image.raycastTarget = false;
    image.rectTransform().setSize(pixels / 100.0f);
    image.rectTransform().pivot = pivot;
    setWorldXY(object, boxCentre(width, height, left, top));
    const glm::vec2 cover = boxSize(width, height);
    glm::vec3 scale = object.transform().localScale();
    // Undoes the division by 100 while fitting the box: a sprite 200 pixels wide has a rect 2
    // wide, and a box of 300 pixels needs scale 150. An axis with no pixels keeps its scale.
    if (pixels.x > 0.0f) scale.x = cover.x / (pixels.x / 100.0f);
    if (pixels.y > 0.0f) scale.y = cover.y / (pixels.y / 100.0f);
    object.transform().setLocalScale(scale);
    return object;
}

// Builds a bar from three sprites: end pieces that keep their proportions and a middle that
// stretches between them. The end sprites are found by adding _l and _r to the name.
platform::SceneObject& UIPositioner::ImageNonScaled(platform::SceneObject& canvas, std::string_view name,
                                                    float width, float height, float left, float top) {
    fixCameraSize();
    const std::string middleName(name);
    const std::string leftName = middleName + "_l";
    const std::string rightName = middleName + "_r";
    const double ratioL = UIResources::getSpriteRatio(leftName);
    const double ratioR = UIResources::getSpriteRatio(rightName);
    const double w = screenW();
    const double h = screenH();

    // Whole pixels, truncated toward zero; the height and every width even, so halves are whole.
    const int pieceHeight = 2 * static_cast<int>(h * height / 2000.0);
    const int x0 = static_cast<int>(w * left / 1000.0);
    // The bottom edge is truncated first and half the height added after, so the centre is a whole
    // pixel.
    const int yc = static_cast<int>((1000.0 - top - height) * h / 1000.0) + pieceHeight / 2;
    // On a 1000 x 500 screen, height 100 gives 50 pixels; with ratio 0.5 this is 2 * 12 = 24, not
    // 25.
    const int wL = 2 * static_cast<int>(ratioL * pieceHeight * 0.5);
    const int wR = 2 * static_cast<int>(ratioR * pieceHeight * 0.5);
    const int wT = 2 * static_cast<int>(w * width / 2000.0);
    // The middle takes what the ends leave, so the pieces meet without gaps or overlap. With a
    // total of 300 and ends of 24 it is 252. The box has to be wider than both ends together.
    const int wM = wT - wL - wR;

    platform::SceneObject& root = child(canvas, middleName);
    piece(root, "left", UIResources::getSprite(leftName), x0 + wL / 2, yc, wL, pieceHeight);
    piece(root, "middle", UIResources::getSprite(middleName), x0 + wL + wM / 2, yc, wM, pieceHeight);
    // Returns the right piece, not the root; the root that holds all three is its parent.
    return piece(root, "right", UIResources::getSprite(rightName), x0 + wT - wR / 2, yc, wR, pieceHeight);
}

platform::SoundPlayer& UIPositioner::Sound(platform::SceneObject& obj, std::string_view soundName,
                                           float volume, bool loop) {
    fixCameraSize();
    auto& player = obj.addComponent<platform::SoundPlayer>(UIResources::getClip(soundName), volume, loop);
    // Switched off as soon as the player is added, leaving the start to whoever receives the
    // returned player.
    player.playOnAwake = false;
    return player;
}

// Changes the size and the position but not the scale, and adds a RectTransform when there is
// none.
platform::SceneObject& UIPositioner::Position(platform::SceneObject& obj, float width, float height,
                                              float left, float top) {
    fixCameraSize();
    setPositionTransform(rectOf(obj), width, height, left, top);
    return obj;
}

platform::SceneObject& UIPositioner::setPositionLabel(platform::SceneObject& obj, float width, float height,
                                                      float left, float top) {
    fixCameraSize();
    return Position(obj, width, height, left, top);
}

// The transform is put at the centre of the box, which suits a rect whose pivot is in its middle.
void UIPositioner::setPositionTransform(platform::RectTransform& rect, float width, float height, float left,
                                        float top) {
    fixCameraSize();
    rect.setSize(boxSize(width, height));
    setWorldXY(rect.sceneObject(), boxCentre(width, height, left, top));
}

// Fits the object by scaling it and leaves its rect size alone, so its children scale with it. An
// object 100 x 50 in a box of 200 x 50 pixels gets scale (2, 1).
platform::SceneObject& UIPositioner::TemplatePosition(platform::SceneObject& obj, float width, float height,
                                                      float left, float top) {
    fixCameraSize();
    setWorldXY(obj, boxCentre(width, height, left, top));
    const glm::vec2 own = rectSize(obj);
    const glm::vec2 cover = boxSize(width, height);
    glm::vec3 scale = obj.transform().localScale();
    // An element without a size cannot be scaled to one.
    if (own.x != 0.0f) scale.x = cover.x / own.x;
    if (own.y != 0.0f) scale.y = cover.y / own.y;
    obj.transform().setLocalScale(scale);
    return obj;
}

// The position stays as it is. Since setPosition works from the size, call it after this one to
// hold a given left and top.
platform::SceneObject& UIPositioner::setSize(platform::SceneObject& obj, float width, float height) {
    fixCameraSize();
    rectOf(obj).setSize(boxSize(width, height));
    return obj;
}

// Places the top-left corner, using the rect's own size without its scale. On a 1000 x 500 screen,
// an element of 200 x 50 pixels sent to (100, 50) gets its centre at (200, 450).
void UIPositioner::setPosition(platform::SceneObject& obj, float x, float y) {
    fixCameraSize();
    const glm::vec2 size = rectSize(obj);
    setWorldXY(
        obj, {screenW() * x / 1000.0f + size.x * 0.5f, (1000.0f - y) * screenH() / 1000.0f - size.y * 0.5f});
}

// The inverse of setPosition for x: a centre at 200 and a width of 200 pixels on a screen 1000
// wide give 100.
float UIPositioner::getX(platform::SceneObject& obj) {
    fixCameraSize();
    return (obj.transform().position().x - rectSize(obj).x * 0.5f) * 1000.0f / screenW();
}

// Takes the top edge and flips it: centre 450 plus half of 50 is 475, which is 25 pixels below the
// top of a 500 screen, so 50.
float UIPositioner::getY(platform::SceneObject& obj) {
    fixCameraSize();
    const float h = screenH();
    return (h - (obj.transform().position().y + rectSize(obj).y * 0.5f)) * 1000.0f / h;
}

// The y is negated because layout y runs down and world y runs up. Unlike setPosition this keeps
// z.
void UIPositioner::shiftPosition(platform::SceneObject& obj, float x, float y) {
    fixCameraSize();
    platform::Transform& t = obj.transform();
    t.setPosition(t.position() + glm::vec3(screenW() * x / 1000.0f, -screenH() * y / 1000.0f, 0.0f));
}

// Takes world coordinates as they are and moves the transform itself, not the top-left corner; z
// becomes 0.
void UIPositioner::setPositionNonScaled(platform::SceneObject& obj, float x, float y) {
    fixCameraSize();
    setWorldXY(obj, {x, y});
}

// Subtracts the parent's world position from the object's own: (300, 200) under a parent at (100,
// 50) moves to (200, 150). Each call subtracts again, so it is meant for one call per placement.
void UIPositioner::relativeImage(platform::SceneObject& obj) {
    fixCameraSize();
    const glm::vec3 own = obj.transform().position();
    const platform::Transform* parent = obj.transform().parent();
    const glm::vec3 base = parent ? parent->position() : glm::vec3(0.0f);
    setWorldXY(obj, {own.x - base.x, own.y - base.y});
}

// Call it after placing the element, since most placing functions set z back to 0.
void UIPositioner::setZ(platform::SceneObject& obj, float z) {
    fixCameraSize();
    platform::Transform& t = obj.transform();
    const glm::vec3 p = t.position();
    t.setPosition({p.x, p.y, z});
}

// The z is set even when the object has no effect to play.
void UIPositioner::playPartical(platform::SceneObject& obj, float z) {
    fixCameraSize();
    setZ(obj, z);
    if (auto* effect = obj.getComponent<platform::ParticleEffect>()) {
        effect->play();
    }
}

// Gives the width the text asks for, not the width of its box, which lets UILabelImage decide how
// much room to grant. An object without a Text measures 0.
float UIPositioner::getTextWidth(platform::SceneObject& obj) {
    fixCameraSize();
    auto* text = obj.getComponent<platform::Text>();
    return text ? text->preferredWidth() * 1000.0f / screenW() : 0.0f;
}

// Divided by the screen height, so it can be compared with layout heights but not with
// getTextWidth.
float UIPositioner::getTextHeight(platform::SceneObject& obj) {
    fixCameraSize();
    auto* text = obj.getComponent<platform::Text>();
    return text ? text->preferredHeight() * 1000.0f / screenH() : 0.0f;
}

// Replaces the text only; a caller whose layout depends on the width has to measure and place the
// element again.
void UIPositioner::setText(platform::SceneObject& obj, std::string_view text) {
    fixCameraSize();
    if (auto* label = obj.getComponent<platform::Text>()) {
        label->text = std::string(text);
    }
}

void UIPositioner::setAlignment(platform::SceneObject& obj, platform::TextAnchor align) {
    fixCameraSize();
    if (auto* label = obj.getComponent<platform::Text>()) {
        label->alignment = align;
    }
}

// The rect keeps its size, so a sprite of other proportions is drawn into the same box.
void UIPositioner::setImage(platform::SceneObject& obj, SpritePtr sprite) {
    fixCameraSize();
    if (auto* image = obj.getComponent<platform::Image>()) {
        image->sprite = std::move(sprite);
    }
}

void UIPositioner::setImageColor(platform::SceneObject& obj, glm::vec4 color) {
    fixCameraSize();
    if (auto* image = obj.getComponent<platform::Image>()) {
        image->color = color;
    }
}

void UIPositioner::setTextColor(platform::SceneObject& obj, glm::vec4 color) {
    fixCameraSize();
    if (auto* label = obj.getComponent<platform::Text>()) {
        label->color = color;
    }
}

// Switches the Image component and not the object, so a UIClick on the same object stays in place.
void UIPositioner::setImageVisible(platform::SceneObject& obj, bool visible) {
    fixCameraSize();
    if (auto* image = obj.getComponent<platform::Image>()) {
        image->setEnabled(visible);
    }
}

void UIPositioner::setTouchable(platform::SceneObject& obj, bool enabled) {
    fixCameraSize();
    auto* group = obj.getComponent<platform::CanvasGroup>();
    // The group is added on the first call and reused later, so repeated calls do not pile up
    // components.
    if (group == nullptr) {
        group = &obj.addComponent<platform::CanvasGroup>();
    }
    group->blocksRaycasts = enabled;
}

}  // namespace toolkit
