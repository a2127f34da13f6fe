#pragma once
// Keeps a canvas's elements laid out for the screen as it is now: each element
// has a box in layout units (every screen 1000 x 1000, y from the top, as the
// toolkit's UI positioner counts) and texts a font height in the same units of
// the screen height. The layout is applied at once and again whenever the
// screen's size changes (a window opened after the scene was built, a resize).

#include <vector>

#include <glm/vec2.hpp>

#include "platform/core/object_ref.hpp"
#include "platform/scene/component.hpp"

namespace platform {
class SceneObject;
}

namespace skydive {

struct LayoutBox {
    float left = 0.0f;
    float top = 0.0f;
    float width = 1000.0f;
    float height = 1000.0f;
    float fontHeight = 0.0f;  // layout units of the screen height; 0: not a text
};

class ScreenLayout : public platform::Component {
public:
    // Places `element` now and at every change of the screen's size.
    void place(platform::SceneObject& element, LayoutBox box);

protected:
    void update() override;

private:
    struct Entry {
        platform::ObjectRef<platform::SceneObject> element;
        LayoutBox box;
    };
    static void apply(const Entry& entry);

    std::vector<Entry> _entries;
    glm::ivec2 _screen{0};
};

// A UI element under `parent` with a rectangle, placed by `layout`.
platform::SceneObject& layoutElement(const char* name, platform::SceneObject& parent, ScreenLayout& layout,
                                     LayoutBox box);

}  // namespace skydive
