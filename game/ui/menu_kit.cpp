/*
 * Makes the panels, texts and buttons of the menus by placing an element through the ScreenLayout
 * and then adding its components. A button is an image with a click handler and a text child as
 * its label. Boxes are in screen units even for children, not relative to the parent, which is why
 * a label can reuse its button's box.
 */
#include "game/ui/menu_kit.hpp"

#include "game/sound/game_sounds.hpp"
#include "platform/scene/scene_object.hpp"
#include "platform/ui/button.hpp"
#include "platform/ui/image.hpp"
#include "platform/ui/text.hpp"

namespace skydive {

platform::SceneObject& menuPanel(const char* name, platform::SceneObject& parent, ScreenLayout& layout,
                                 LayoutBox box) {
    platform::SceneObject& object = layoutElement(name, parent, layout, box);
    auto& image = object.addComponent<platform::Image>();
    image.color = kMenuPanel;
    return object;  // a raycast target: presses on the panel stay off the world behind it
}

platform::Text& menuText(const char* name, platform::SceneObject& parent, ScreenLayout& layout, LayoutBox box,
                         const char* text, glm::vec4 color) {
    auto& t = layoutElement(name, parent, layout, box).addComponent<platform::Text>(text);
    t.color = color;
    t.alignment = platform::TextAnchor::MiddleCenter;
    t.resizeTextForBestFit = true;
    t.resizeTextMinSize = 6;
    // Text takes no presses, so a label does not catch the click meant for the button under it.
    t.raycastTarget = false;
    return t;
}

platform::Button& menuButton(const char* name, platform::SceneObject& parent, ScreenLayout& layout,
                             LayoutBox box, const char* text, std::function<void()> onClick,
                             platform::Text** label) {
    platform::SceneObject& object = layoutElement(name, parent, layout, box);
    object.addComponent<platform::Image>().color = kMenuButton;
    auto& button = object.addComponent<platform::Button>();
    // onClick must hold a callable, since calling an empty std::function throws.
    button.onClick().add([onClick = std::move(onClick)] {
        onClick();
        GameSounds::play(Sound::Button);  // after: a click that turns sound off is silent
    });
    // Without a font height of its own, the label gets 45% of the box: a button 100 high gets 45.
    LayoutBox labelBox = box;
    labelBox.fontHeight = box.fontHeight > 0.0f ? box.fontHeight : box.height * 0.45f;
    platform::Text& t = menuText("Label", object, layout, labelBox, text);
    if (label) *label = &t;
    return button;
}

const char* soundLabel(bool on) { return on ? "Sound: on" : "Sound: off"; }

}  // namespace skydive
