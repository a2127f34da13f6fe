// What a pickup and a drone hit look like on the HUD, stepped without a
// window: the pop ups, the sparks, the red flash, the camera's shake (which
// leaves the camera's own path as it was) and the count's pulse; and the
// messages fitting on one line inside their panels on a narrow phone.
#include <gtest/gtest.h>

#include <string>

#include "game/camera_controller.hpp"
#include "game/camera_shake.hpp"
#include "game/hud.hpp"
#include "game/hud_feedback.hpp"
#include "game/level_flow.hpp"
#include "game/player_controller.hpp"
#include "game/scenes/game_scenes.hpp"
#include "game/scenes/level_design.hpp"
#include "game/scenes/level_scene.hpp"
#include "platform/app/screen.hpp"
#include "platform/prefs/prefs.hpp"
#include "platform/render/camera.hpp"
#include "platform/render/particle_effect.hpp"
#include "platform/scene/scene_object.hpp"
#include "platform/ui/canvas_group.hpp"
#include "platform/ui/image.hpp"
#include "platform/ui/rect_transform.hpp"
#include "platform/ui/text.hpp"
#include "tests/game/game_test_support.hpp"

namespace {

// Each test calls load first, then changes the skydiver's count by hand and steps frames; the
// helpers read the result back from scene objects by name. No pickup or drone has to be met on the
// way, because the feedback answers to the change of the count itself.
class HudFeedbackFlow : public game_test::GameTest {
protected:
    // The screen size and the stored level number are set before the first scene loads, so the
    // level starts with both in place. The thirty frames at 1/60 s make half a second.
    void load(int level, glm::ivec2 screen = {540, 960}) {
        startEngine();
        platform::Screen::setSize(screen.x, screen.y);
        skydive::registerGameScenes(*engine, {});
        platform::Prefs::setInt(skydive::kCurrentLevelKey, level);
        engine->loadFirstScene(level);
        step(30);  // past the fade in
        diver =
            platform::SceneObject::find(skydive::kSkydiverName)->getComponent<skydive::PlayerController>();
        camera = platform::SceneObject::find(skydive::kCameraName);
    }
    // Dereferences whatever find returns, so the name must belong to an object that is in the
    // scene. Where absence is a possible answer, as with MessagePanel, the tests call find
    // themselves and compare with null.
    static platform::SceneObject& element(const char* name) { return *platform::SceneObject::find(name); }
    static float alpha(const char* name) { return platform::CanvasGroup::effectiveAlpha(element(name)); }
    // The alpha of the flash image's own colour, where 0 means that no red shows.
    static float flash() { return element("HitFlash").getComponent<platform::Image>()->color.w; }
    static float countScale() { return element("CountPanel").transform().localScale().x; }
    const platform::ParticleEffect& sparks() const {
        return *platform::SceneObject::find("PickupSparks")->getComponent<platform::ParticleEffect>();
    }

    // Both pointers are borrowed from the loaded scene and stay null until load has run.
    skydive::PlayerController* diver = nullptr;
    platform::SceneObject* camera = nullptr;
};

TEST_F(HudFeedbackFlow, APickupPopsUpPlusOneWithSparksAndPulsesTheCount) {
    load(1);
    EXPECT_EQ(alpha("PickupPop"), 0.0f);
    EXPECT_EQ(alpha("HitPop"), 0.0f);
    EXPECT_EQ(sparks().particleCount(), 0);
    // One more than the frame before is what the HUD takes for a pickup.
    diver->counter += 1;
    step(5);
    EXPECT_GT(alpha("PickupPop"), 0.9f);
    EXPECT_EQ(alpha("HitPop"), 0.0f);
    EXPECT_EQ(element("PickupPopText").getComponent<platform::Text>()->text, "+1");
    EXPECT_GT(sparks().particleCount(), 10) << "a little burst at the skydiver";
    EXPECT_GT(countScale(), 1.05f) << "the count's panel pulses";
    EXPECT_EQ(flash(), 0.0f) << "no flash for a pickup";
    EXPECT_FALSE(camera->getComponent<skydive::CameraShake>()->shaking());
    // With the five frames above this makes 65 frames, about 1.08 s since the count changed.
    step(60);
    EXPECT_EQ(alpha("PickupPop"), 0.0f) << "gone within a second";
    EXPECT_EQ(countScale(), 1.0f) << "back to its size";
    EXPECT_EQ(sparks().particleCount(), 0);
}

TEST_F(HudFeedbackFlow, AHitFlashesShakesTheCameraAndPopsUpMinusTwo) {
    load(2);
    // Taken before the hit and before any further step, as the starting point of the path worked
    // out at the end.
    const glm::vec3 before = camera->transform().position();
    diver->counter -= 2;
    step(3);
    EXPECT_GT(alpha("HitPop"), 0.9f);
    // The escape takes exactly four hex digits, so this is the minus sign U+2212 followed by the
    // digit 2, not an ASCII hyphen.
    EXPECT_EQ(element("HitPopText").getComponent<platform::Text>()->text, "\u22122");
    EXPECT_GT(flash(), 0.1f);
    const auto* shake = camera->getComponent<skydive::CameraShake>();
    EXPECT_TRUE(shake->shaking());
    EXPECT_GT(glm::length(shake->offset()), 0.01f);
    EXPECT_GT(countScale(), 1.0f);
    step(60);
    EXPECT_EQ(flash(), 0.0f);
    EXPECT_FALSE(shake->shaking());
    EXPECT_EQ(alpha("HitPop"), 0.0f);
    // The shake leaves the camera where its own fall has taken it.
    const skydive::CameraController& follow = *camera->getComponent<skydive::CameraController>();
    // The 3 and 60 frames stepped since `before` was read, which is 1.05 s. A change to either
    // step count has to be made here too, or the expected position is off.
    const float seconds = 63.0f / 60.0f;
    const glm::vec3 expected =
        before + glm::vec3(0.0f, -follow.movementSpeedY, follow.movementSpeedZ) * seconds;
    EXPECT_NEAR(glm::distance(camera->transform().position(), expected), 0.0f, 1e-3f);
}

TEST_F(HudFeedbackFlow, NoPopUpOverTheOutcomeMessage) {
    load(1);
    diver->counter += 1;
    step(3);
    ASSERT_GT(alpha("PickupPop"), 0.9f);
    // Gives up after 3600 frames, a minute of game time.
    stepUntil([this] { return diver->transform().position().y < skydive::kGroundZoneTop + 3.0f; }, 60 * 60);
    diver->counter = -2;  // hits at the last moment: no pad, and a pop up just before the message
    stepUntil([] { return platform::SceneObject::find("MessagePanel") != nullptr; }, 60 * 5);
    ASSERT_NE(platform::SceneObject::find("MessagePanel"), nullptr) << "the missed landing's message";
    // A change of count while the message is up, which at any other time would pop up a +1.
    diver->counter += 1;
    step(3);
    EXPECT_EQ(alpha("PickupPop"), 0.0f);
    EXPECT_EQ(alpha("HitPop"), 0.0f);
}

// The outcome messages on one line inside their panel at 360 x 640, at a
// size that still reads.
TEST_F(HudFeedbackFlow, TheLongestMessagesFitOnOneLineInsideTheirPanelOnANarrowPhone) {
    load(1, {360, 640});
    auto& hud = *element("Hud").getComponent<skydive::Hud>();
    auto& message = *hud.message.get();
    const platform::RectTransform& panel = *hud.messageGroup->getComponent<platform::RectTransform>();
    const platform::RectTransform& box = *message.sceneObject().getComponent<platform::RectTransform>();
    for (const std::string& text :
         {std::string(skydive::Hud::kMissedText), std::string("Landed on the gold stage!"),
          std::string("Landed on the brown pad!")}) {
        SCOPED_TRACE(text);
        message.text = text;
        const int size = message.fittedFontSize();
        EXPECT_GE(size, 14) << "readable on a phone";
        // The preferred sizes are to be measured at the fitted size, so that size is put in place
        // for the two checks and the original is restored afterwards; the next text is then fitted
        // from the same start.
        const int saved = message.fontSize;
        message.fontSize = size;
        EXPECT_LE(message.preferredWidth(), box.size().x);
        EXPECT_LE(message.preferredHeight(), box.size().y) << "one line";
        message.fontSize = saved;
        // The 10 units are for both sides together: a panel 300 wide needs a text box narrower
        // than 290.
        EXPECT_LT(box.size().x, panel.size().x - 10.0f) << "clear of the panel's sides";
    }
}

}  // namespace
