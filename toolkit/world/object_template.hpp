#pragma once
// An object template: a recipe for a scene object (its components, children and local pose)
// that can be instantiated any number of times, as a scene's authors keep one as an asset.

#include <functional>
#include <string>

namespace platform {
class SceneObject;
}

namespace toolkit {

class ObjectTemplate {
public:
    // Fills a new object named `name`: components, children, local position, rotation, scale.
    using Build = std::function<void(platform::SceneObject&)>;

    ObjectTemplate(std::string name, Build build);

    const std::string& name() const { return _name; }

    // A new object built from the template and put under `parent` (at the root when null),
    // keeping the template's local pose relative to it.
    platform::SceneObject& instantiate(platform::SceneObject* parent) const;

private:
    std::string _name;
    Build _build;
};

}  // namespace toolkit
