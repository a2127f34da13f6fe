/*
 * Turns boxes in layout units into rectangles and font sizes for the current screen. Placing an
 * element records it and lays it out at once; update then repeats the work for the recorded
 * elements, but only in a frame where the screen size differs from the last one seen. That size
 * starts at zero, so the first update with a real screen lays everything out again.
 */
#include "game/screen_layout.hpp"

#include <cmath>

#include "platform/app/screen.hpp"
#include "platform/scene/scene_object.hpp"
#include "platform/ui/rect_transform.hpp"
#include "platform/ui/text.hpp"
#include "toolkit/layout/ui_positioner.hpp"

namespace skydive {

void ScreenLayout::place(platform::SceneObject& element, LayoutBox box) {
    _entries.push_back({&element, box});
    apply(_entries.back());
}

void ScreenLayout::update() {
    const glm::ivec2 screen{platform::Screen::width(), platform::Screen::height()};
    if (screen == _screen) return;
    _screen = screen;
    for (const Entry& entry : _entries) apply(entry);
}

void ScreenLayout::apply(const Entry& entry) {
    platform::SceneObject* element = entry.element.get();
    // An entry whose element is gone stays in the list and is passed over.
    if (!element) return;
    const LayoutBox& b = entry.box;
    toolkit::UIPositioner::Position(*element, b.width, b.height, b.left, b.top);
    if (b.fontHeight <= 0.0f) return;
    if (auto* text = element->getComponent<platform::Text>()) {
        // Rounding can reach 0 on a very small screen, so the size is held at 1 or more.
        text->fontSize =
            std::max(1, static_cast<int>(std::lround(toolkit::UIPositioner::getScaledY(b.fontHeight))));
        text->resizeTextMaxSize = text->fontSize;  // best fit, where set, never grows past it
    }
}

platform::SceneObject& layoutElement(const char* name, platform::SceneObject& parent, ScreenLayout& layout,
                                     LayoutBox box) {
    platform::SceneObject& object = platform::SceneObject::create(name);
    object.transform().setParent(&parent.transform(), false);
    object.addComponent<platform::RectTransform>(0.0f, 0.0f);
    layout.place(object, box);
    return object;
}

}  // namespace skydive
