#pragma once
// Places content in the 3-D world: instances of object templates under a parent at a world
// position with a scale factor (optionally clickable through Clicker), and world texts.
// Positions and sizes are world units.

#include <cstdint>
#include <string_view>

#include <glm/vec4.hpp>

#include "platform/render/text_anchor.hpp"
#include "toolkit/callbacks.hpp"
#include "toolkit/world/my_text.hpp"
#include "toolkit/world/object_template.hpp"

namespace platform {
class SceneObject;
}

namespace toolkit {

class Positioner {
public:
    Positioner() = delete;

    // Instantiates the template under `parent` (the root when null), puts the instance at the
    // world position and multiplies its local scale by the factor(s).
    static platform::SceneObject& createFromTemplate(platform::SceneObject* parent,
                                                     const ObjectTemplate& objectTemplate, float x, float y,
                                                     float z, float size);
    static platform::SceneObject& createFromTemplate(platform::SceneObject* parent,
                                                     const ObjectTemplate& objectTemplate, float x, float y,
                                                     float z, float sizeX, float sizeY, float sizeZ);
    // ... and a click on the instance calls action(instance, parameter).
    static platform::SceneObject& createFromTemplate(platform::SceneObject* parent,
                                                     const ObjectTemplate& objectTemplate, float x, float y,
                                                     float z, float size, ParameterCallback action,
                                                     std::int32_t parameter);
    static platform::SceneObject& createFromTemplate(platform::SceneObject* parent,
                                                     const ObjectTemplate& objectTemplate, float x, float y,
                                                     float z, float sizeX, float sizeY, float sizeZ,
                                                     ParameterCallback action, std::int32_t parameter);

    static void setPosition(platform::SceneObject& object, float x, float y, float z);

    // A world text as a new child of `parent` (the root when null): at (x, y, z), in a box of
    // width x height, turned by the Euler angles (degrees), at font size `size`. Unless
    // wrapped, a one-line text too wide for the box shrinks to fit it.
    static MyText text(platform::SceneObject* parent, std::string_view text, float x, float y, float z,
                       float width, float height, float rotationX, float rotationY, float rotationZ,
                       float size, platform::TextAnchor align, glm::vec4 color, bool wrapped = false);
};

}  // namespace toolkit
