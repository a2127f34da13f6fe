#pragma once
// The parachute's opening, as a clip would play it: once the canopy's blend
// shape has been set going (the skydiver's "Ground" contact sets it a little
// way open) it spreads fully and rises from the pack to above the skydiver.

#include <glm/vec3.hpp>

#include "platform/core/object_ref.hpp"
#include "platform/scene/component.hpp"

namespace platform {
class SkinnedMeshRenderer;
}

namespace skydive {

class CanopyOpener : public platform::Component {
public:
    float openSeconds = 0.6f;        // from packed to fully open
    glm::vec3 packedPosition{0.0f};  // local position while packed
    glm::vec3 openPosition{0.0f};    // local position when open

protected:
    void start() override;
    void update() override;

private:
    platform::ObjectRef<platform::SkinnedMeshRenderer> _mesh;
};

}  // namespace skydive
