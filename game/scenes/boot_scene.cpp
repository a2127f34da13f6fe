/*
 * Builds the start screen: the controller object, a camera with a sky-coloured background, and a
 * canvas with title, status line and update button. Each visible element goes through
 * layoutElement, which ties it to the one ScreenLayout on the canvas. The Init component comes
 * last because it takes the finished button and title screen.
 */
#include "game/scenes/boot_scene.hpp"

#include "game/init.hpp"
#include "game/screen_layout.hpp"
#include "game/ui/title_screen.hpp"
#include "gm/nvx_gm_controller.hpp"
#include "platform/render/camera.hpp"
#include "platform/scene/scene_object.hpp"
#include "platform/ui/button.hpp"
#include "platform/ui/canvas.hpp"
#include "platform/ui/image.hpp"
#include "platform/ui/text.hpp"

namespace skydive {
namespace {

constexpr glm::vec4 kSky{0.45f, 0.72f, 0.96f, 1.0f};
constexpr glm::vec4 kInk{0.04f, 0.1f, 0.3f, 1.0f};

// Labels take no pointer hits, so the text lying over the update button doesn't catch a press
// meant for the button.
platform::Text& label(platform::SceneObject& object, const char* text, glm::vec4 color) {
    auto& t = object.addComponent<platform::Text>(text);
    t.color = color;
    t.alignment = platform::TextAnchor::MiddleCenter;
    t.raycastTarget = false;
    return t;
}

}  // namespace

void buildBootScene(const NuvixGM::NvxGmControllerSettings& settings) {
    platform::SceneObject::create(kControllerObjectName).addComponent<NuvixGames::NvxGmController>(settings);

    platform::SceneObject& cameraObject = platform::SceneObject::create("Main Camera");
    cameraObject.setTag("MainCamera");
    cameraObject.addComponent<platform::Camera>().backgroundColor = kSky;

    // Laid out for the screen as it is when drawn: the window opens after this scene is built.
    platform::SceneObject& canvas = platform::SceneObject::create("Canvas");
    canvas.addComponent<platform::Canvas>();
    auto& layout = canvas.addComponent<ScreenLayout>();
    layoutElement("Background", canvas, layout, {0, 0, 1000, 1000}).addComponent<platform::Image>().color =
        kSky;
    // Deep blue on the sky: above 4.5:1, where white on it reads at under 2:1.
    label(layoutElement("Title", canvas, layout, {50, 270, 900, 100, 60}), "SKYDIVE", kInk);
    platform::Text& status =
        label(layoutElement("Status", canvas, layout, {50, 375, 900, 50, 22}), "Getting ready...", kInk);
    TitleScreen& title = TitleScreen::build(canvas, layout);
    title.status = &status.sceneObject();

    platform::SceneObject& buttonObject =
        layoutElement(kUpdateButtonName, canvas, layout, {150, 560, 700, 80});
    buttonObject.addComponent<platform::Image>().color = {0.95f, 0.45f, 0.15f, 1.0f};
    auto& button = buttonObject.addComponent<platform::Button>();
    // The label repeats its parent's rectangle: these numbers are measured on the whole screen,
    // not from the button's corner. Move the two together.
    label(layoutElement("Label", buttonObject, layout, {150, 560, 700, 80, 22}),
          "A new version is out: update", {1.0f, 1.0f, 1.0f, 1.0f});

    // The button goes in through the constructor, but title is set after addComponent has
    // returned, so Init can't use title while it is being constructed.
    platform::SceneObject::create(kBootObjectName).addComponent<Init>(&button).title = &title;
}

}  // namespace skydive
