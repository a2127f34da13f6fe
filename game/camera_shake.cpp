/*
 * Wobbles the camera by a world-space offset that is taken off before the next one is added. A
 * kick during a shake restarts it at full length instead of adding to it.
 */
#include "game/camera_shake.hpp"

#include <cmath>

#include "game/player_controller.hpp"
#include "platform/scene/scene_object.hpp"
#include "platform/time/time.hpp"

namespace skydive {

void CameraShake::kick() {
    const PlayerController* diver = player.get();
    if (diver && diver->isGround) return;
    _left = kSeconds;
}

void CameraShake::lateUpdate() {
    // Must precede the early return, or an ending shake would leave its last offset behind.
    transform().translate(-_applied, platform::Space::World);
    _applied = glm::vec3(0.0f);
    const PlayerController* diver = player.get();
    if (_left <= 0.0f || (diver && diver->isGround)) {
        _left = 0.0f;
        return;
    }
    _left = std::max(0.0f, _left - platform::Time::deltaTime());
    const float k = _left / kSeconds;  // decays to nothing
    const float phase = (kSeconds - _left) * 60.0f;
    _applied = glm::vec3(std::sin(phase), std::cos(phase * 1.3f), 0.0f) * (kAmplitude * k);
    transform().translate(_applied, platform::Space::World);
}

}  // namespace skydive
