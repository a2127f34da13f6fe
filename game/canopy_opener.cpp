/*
 * Spreads the canopy's first blend shape to 100 and raises the canopy by the same fraction, so
 * shape and position stay in step. A weight of 0 means waiting and 100 means done.
 */
#include "game/canopy_opener.hpp"

#include <algorithm>

#include <glm/glm.hpp>

#include "platform/render/skinned_mesh_renderer.hpp"
#include "platform/scene/scene_object.hpp"
#include "platform/time/time.hpp"

namespace skydive {

void CanopyOpener::start() {
    _mesh = sceneObject().getComponent<platform::SkinnedMeshRenderer>();
    transform().setLocalPosition(packedPosition);
}

void CanopyOpener::update() {
    platform::SkinnedMeshRenderer* mesh = _mesh.get();
    if (!mesh || mesh->blendShapeCount() == 0) return;
    const float weight = mesh->getBlendShapeWeight(0);
    if (weight <= 0.0f || weight >= 100.0f) return;
    // At 0.6 seconds a frame of 0.03 adds 5 points; a duration of zero opens it in one frame.
    const float step = openSeconds > 0.0f ? 100.0f * platform::Time::deltaTime() / openSeconds : 100.0f;
    const float opened = std::min(100.0f, weight + step);
    mesh->setBlendShapeWeight(0, opened);
    transform().setLocalPosition(glm::mix(packedPosition, openPosition, opened / 100.0f));
}

}  // namespace skydive
