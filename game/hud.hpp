#pragma once
// What the player reads on a level's canvas: the level's name for its first
// seconds, the running item count with the landing pad it leads to now, a
// "drag to steer" hint until the first drag or the fall's end (first level
// only), the outcome
// of the landing (landed, or missed and played again), and a fade in from the
// last level and out to the next. Laid out in screen units, so it reads the
// same at every window size. The panels keep to bands at the screen's top
// (count, name, messages) and bottom (the hint), which the follow camera keeps
// clear of the skydiver; they are near opaque, so the text reads the same
// over sky, clouds and drones.

#include <cstdint>
#include <limits>
#include <string>

#include <glm/vec4.hpp>

#include "game/steering_view.hpp"
#include "platform/core/object_ref.hpp"
#include "platform/scene/component.hpp"

namespace platform {
class SceneObject;
class Text;
}  // namespace platform

namespace skydive {

class HudFeedback;
class PlayerController;

// The count's landing pad as the player reads it ("brown pad" ... "no pad").
const char* padName(std::int32_t counter);
// The count's colour for that pad, light enough to read on the panel.
glm::vec4 padColor(std::int32_t counter);

class Hud : public platform::Component {
public:
    static constexpr float kTitleSeconds = 2.5f;  // the level's name on screen
    static constexpr float kFadeSeconds = 0.4f;   // between levels, out and in
    static constexpr const char* kMissedText = "Missed the landing \u2014 try again";
    static constexpr const char* kPickupText = "+1";
    static constexpr const char* kHitText = "\u22122";  // the true minus sign: the font has it
    static constexpr const char* kSteerHint = "Drag to steer";

    static constexpr glm::vec4 kPanelColor{0.05f, 0.07f, 0.12f, 0.9f};
    static constexpr glm::vec4 kTextColor{1.0f, 1.0f, 1.0f, 1.0f};
    static constexpr glm::vec4 kPickupColor{0.55f, 1.0f, 0.55f, 1.0f};
    static constexpr glm::vec4 kHitColor{1.0f, 0.55f, 0.5f, 1.0f};

    // The level's canvas with the HUD on it.
    static Hud& build(const std::string& levelName, bool steerHint, PlayerController& player);
    // The bands of the screen the panels may cover, with the hint or without.
    static ScreenReserve screenReserve(bool steerHint);

    platform::ObjectRef<PlayerController> player;
    platform::ObjectRef<platform::Text> title, count, hint, message;
    platform::ObjectRef<platform::SceneObject> hintGroup, titleGroup, messageGroup;
    platform::ObjectRef<platform::SceneObject> curtain;  // the full-screen fade
    platform::ObjectRef<HudFeedback> feedback;

    // The text the count shows now ("Items 3  \u2192  green pad").
    static std::string countText(std::int32_t counter);

protected:
    void start() override;
    void update() override;

private:
    void showMessage(const std::string& text);

    float _seconds = 0.0f;
    std::int32_t _shownCounter = std::numeric_limits<std::int32_t>::min();
    std::int32_t _completedAtStart = 0;
    std::int32_t _replayedAtStart = 0;
    bool _titleGone = false;
    bool _hintGone = false;
    bool _outcomeShown = false;
    bool _fadingOut = false;
};

}  // namespace skydive
