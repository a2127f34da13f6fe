#pragma once
// Base of everything drawn in the world: the material. Renderers share their
// material until material() is asked for, which gives this renderer its own
// copy from then on (changing it never reaches other renderers); changing
// sharedMaterial() reaches every renderer that uses it.

#include <memory>

#include "platform/render/material.hpp"
#include "platform/scene/component.hpp"

namespace platform {

class Renderer : public Component {
public:
    const std::shared_ptr<Material>& sharedMaterial() const { return _material; }
    // Null is refused with a console error.
    void setSharedMaterial(std::shared_ptr<Material> material);
    Material& material();
    bool hasMaterialInstance() const { return _instanced; }

    int sortingOrder = 0;  // draw order among transparent renderers; higher on top

protected:
    explicit Renderer(std::shared_ptr<Material> initial);

private:
    std::shared_ptr<Material> _material;
    bool _instanced = false;
};

}  // namespace platform
