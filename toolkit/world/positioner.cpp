/*
 * Creates scene objects from templates or as texts and places them in world space. The template
 * overloads funnel into the one taking three scale factors, and those with a callback then
 * register the click on the finished instance. A text is assembled from a new object, its mesh and
 * its box, and is handed back as a MyText for later adjustments.
 */
#include "toolkit/world/positioner.hpp"

#include <cmath>
#include <string>
#include <utility>

#include <glm/glm.hpp>

#include "platform/render/text_mesh.hpp"
#include "platform/scene/scene_object.hpp"
#include "platform/ui/rect_transform.hpp"
#include "toolkit/input/clicker.hpp"

namespace toolkit {

platform::SceneObject& Positioner::createFromTemplate(platform::SceneObject* parent,
                                                      const ObjectTemplate& objectTemplate, float x, float y,
                                                      float z, float size) {
    return createFromTemplate(parent, objectTemplate, x, y, z, size, size, size);
}

platform::SceneObject& Positioner::createFromTemplate(platform::SceneObject* parent,
                                                      const ObjectTemplate& objectTemplate, float x, float y,
                                                      float z, float sizeX, float sizeY, float sizeZ) {
    platform::SceneObject& instance = objectTemplate.instantiate(parent);
    platform::Transform& t = instance.transform();
    // Set after instantiate has attached the parent, so these are world coordinates whatever the
    // parent's pose. They replace the position the template gave.
    t.setPosition({x, y, z});
    // The factors multiply the template's own scale instead of replacing it: a template scaled 2
    // with a factor of 1.5 ends at 3.
    t.setLocalScale(t.localScale() * glm::vec3(sizeX, sizeY, sizeZ));
    return instance;
}

platform::SceneObject& Positioner::createFromTemplate(platform::SceneObject* parent,
                                                      const ObjectTemplate& objectTemplate, float x, float y,
                                                      float z, float size, ParameterCallback action,
                                                      std::int32_t parameter) {
    // A single factor scales all three axes alike.
    return createFromTemplate(parent, objectTemplate, x, y, z, size, size, size, std::move(action),
                              parameter);
}

platform::SceneObject& Positioner::createFromTemplate(platform::SceneObject* parent,
                                                      const ObjectTemplate& objectTemplate, float x, float y,
                                                      float z, float sizeX, float sizeY, float sizeZ,
                                                      ParameterCallback action, std::int32_t parameter) {
    platform::SceneObject& instance =
        createFromTemplate(parent, objectTemplate, x, y, z, sizeX, sizeY, sizeZ);
    Clicker::setOnClick(instance, std::move(action), parameter);
    return instance;
}

void Positioner::setPosition(platform::SceneObject& object, float x, float y, float z) {
    object.transform().setPosition({x, y, z});
}

MyText Positioner::text(platform::SceneObject* parent, std::string_view text, float x, float y, float z,
                        float width, float height, float rotationX, float rotationY, float rotationZ,
                        float size, platform::TextAnchor align, glm::vec4 color, bool wrapped) {
    platform::SceneObject& object = platform::SceneObject::create("Text");
    if (parent != nullptr) {
        object.transform().setParent(&parent->transform(), false);
    }
    // The position is in world space, but the rotation set further down is relative to the parent,
    // so a turned parent turns the text as well.
    object.transform().setPosition({x, y, z});

    platform::TextMesh& mesh = object.addComponent<platform::TextMesh>();
    mesh.text = std::string(text);
    platform::RectTransform& rect = mesh.rectTransform();
    rect.setSize({width, height});  // anchors stay as they are
    object.transform().setLocalEulerAngles({rotationX, rotationY, rotationZ});
    mesh.fontSize = size;
    mesh.alignment = align;
    // Clamping keeps each channel within a byte, and rounding picks the nearest value where the
    // conversion alone would truncate: 0.25 gives 63.75 and so 64, and 1.4 gives 255.
    const glm::vec4 bytes = glm::round(glm::clamp(color, 0.0f, 1.0f) * 255.0f);
    mesh.setFaceColor(glm::u8vec4(bytes));

    MyText result;
    result.sceneObject = &object;
    result.textMesh = &mesh;
    result.rect = &rect;
    // This has to come last, since checkSize measures the mesh with its final text, font size and
    // box width. A wrapped text breaks into lines instead and keeps the requested size.
    if (wrapped) {
        result.setWrapped(true);
    } else {
        result.checkSize();
    }
    return result;
}

}  // namespace toolkit
