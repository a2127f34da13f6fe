/*
 * Moves the camera at its own speeds until the skydiver's isGround is set, then starts one timed
 * move and tilt that end with the camera as the skydiver's child. update polls the
 * PlayerController found in start, and isChild makes the swing start once.
 */
#include "game/camera_controller.hpp"

#include "game/player_controller.hpp"
#include "platform/scene/scene_object.hpp"
#include "platform/time/time.hpp"
#include "toolkit/tween/mover.hpp"
#include "toolkit/tween/rotater.hpp"

namespace skydive {

void CameraController::start() {
    if (platform::SceneObject* skydiver = player.get())
        _controller = skydiver->getComponent<PlayerController>();
}

void CameraController::update() {
    // Without a controller the fall counts as still going on, so the camera keeps descending.
    const PlayerController* skydiver = _controller.get();
    const bool ground = skydiver && skydiver->isGround;
    if (!ground) {
        const float dt = platform::Time::deltaTime();
        transform().translate({0.0f, -movementSpeedY * dt, movementSpeedZ * dt}, platform::Space::World);
        return;
    }
    // With no landing point the skydiver hangs where the fall ended: the swing
    // would leave it behind the camera, so the camera holds it in view instead.
    const bool landing = skydiver->Anoktasi || skydiver->Bnoktasi || skydiver->Cnoktasi || skydiver->Dnoktasi;
    if (!isChild && landing) swingIntoView();
}

void CameraController::swingIntoView() {
    currentpos = transform().position();
    toolkit::Mover::move(
        sceneObject(), currentpos.x, currentpos.y - kDropAtLanding, currentpos.z + kAdvanceAtLanding,
        kSwingSeconds,
        [camera = platform::ObjectRef<platform::SceneObject>(&sceneObject()), skydiver = player] {
            // This runs a second after the landing, when either object may be gone, so it holds
            // references and tests both.
            platform::SceneObject* self = camera.get();
            platform::SceneObject* parent = skydiver.get();
            if (self && parent) self->transform().setParent(&parent->transform(), true);
        });
    toolkit::Rotater::rotate(sceneObject(), kTiltAtLanding, 0.0f, 0.0f, kSwingSeconds, [] {});
    // Set as the swing starts, not when the parent changes; otherwise update would start a new
    // swing each frame.
    isChild = true;
}

}  // namespace skydive
