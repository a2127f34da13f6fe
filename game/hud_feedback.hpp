#pragma once
// What the HUD does when the count changes, so a pickup or a drone hit is
// seen and not only read: a pickup pops up "+1" and bursts a little shower of
// sparks at the skydiver; a hit flashes the screen red, shakes the camera and
// pops up "−2"; either way the count's panel pulses. Everything it shows is
// made with the level and animated in place: no allocation when it plays.

#include <cstdint>
#include <limits>

#include "platform/core/object_ref.hpp"
#include "platform/scene/component.hpp"

namespace platform {
class Image;
class ParticleEffect;
class SceneObject;
}  // namespace platform

namespace skydive {

class CameraShake;
class PlayerController;

class HudFeedback : public platform::Component {
public:
    static constexpr float kPopSeconds = 0.9f;
    static constexpr float kFlashSeconds = 0.3f;
    static constexpr float kPulseSeconds = 0.25f;
    static constexpr float kPulseGrowth = 0.12f;  // of the panel's size, at the pulse's height
    static constexpr float kFlashAlpha = 0.4f;
    static constexpr float kPopGrowth = 0.3f;  // a pop up's size at its start, over its own

    platform::ObjectRef<PlayerController> player;
    platform::ObjectRef<platform::SceneObject> countPanel, plusOne, minusTwo;  // the pop ups' panels
    platform::ObjectRef<platform::Image> flash;
    platform::ObjectRef<platform::ParticleEffect> burst;  // scene: at the skydiver
    platform::ObjectRef<CameraShake> shake;               // scene: on the camera

    void pickup();
    void hit();
    // The level's outcome is up: the pop ups go and come no more.
    void stop();

protected:
    void start() override;
    void update() override;

private:
    void pop(platform::SceneObject* shown, platform::SceneObject* hidden);

    std::int32_t _lastCounter = std::numeric_limits<std::int32_t>::min();
    bool _stopped = false;
    float _pop = 0.0f;  // seconds left, for the one pop up showing
    float _flash = 0.0f;
    float _pulse = 0.0f;
    platform::ObjectRef<platform::SceneObject> _popping;
};

}  // namespace skydive
