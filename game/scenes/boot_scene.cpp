#include "game/scenes/boot_scene.hpp"

#include "game/init.hpp"
#include "gm/nvx_gm_controller.hpp"
#include "platform/app/screen.hpp"
#include "platform/render/camera.hpp"
#include "platform/scene/scene_object.hpp"
#include "platform/ui/button.hpp"
#include "platform/ui/canvas.hpp"
#include "platform/ui/image.hpp"
#include "platform/ui/rect_transform.hpp"
#include "platform/ui/text.hpp"

namespace skydive {
namespace {

constexpr glm::vec4 kSky{0.45f, 0.72f, 0.96f, 1.0f};

platform::SceneObject& uiObject(const char* name, platform::SceneObject& parent, glm::vec2 center,
                                glm::vec2 size) {
    platform::SceneObject& object = platform::SceneObject::create(name);
    object.transform().setParent(&parent.transform(), false);
    auto& rect = object.addComponent<platform::RectTransform>(size.x, size.y);
    rect.setPosition(center);
    return object;
}

platform::Text& label(platform::SceneObject& object, const char* text, int size, glm::vec4 color) {
    auto& t = object.addComponent<platform::Text>(text);
    t.fontSize = size;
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

    const float w = static_cast<float>(platform::Screen::width());
    const float h = static_cast<float>(platform::Screen::height());
    platform::SceneObject& canvas = platform::SceneObject::create("Canvas");
    canvas.addComponent<platform::Canvas>();
    uiObject("Background", canvas, {w * 0.5f, h * 0.5f}, {w, h}).addComponent<platform::Image>().color = kSky;
    label(uiObject("Title", canvas, {w * 0.5f, h * 0.68f}, {w * 0.9f, h * 0.1f}), "SKYDIVE",
          static_cast<int>(h * 0.06f), {1.0f, 1.0f, 1.0f, 1.0f});
    label(uiObject("Status", canvas, {w * 0.5f, h * 0.6f}, {w * 0.9f, h * 0.05f}), "Getting ready...",
          static_cast<int>(h * 0.022f), {0.95f, 0.97f, 1.0f, 1.0f});

    platform::SceneObject& buttonObject =
        uiObject(kUpdateButtonName, canvas, {w * 0.5f, h * 0.4f}, {w * 0.7f, h * 0.08f});
    buttonObject.addComponent<platform::Image>().color = {0.95f, 0.45f, 0.15f, 1.0f};
    auto& button = buttonObject.addComponent<platform::Button>();
    label(uiObject("Label", buttonObject, {w * 0.5f, h * 0.4f}, {w * 0.7f, h * 0.08f}),
          "A new version is out: update", static_cast<int>(h * 0.022f), {1.0f, 1.0f, 1.0f, 1.0f});

    platform::SceneObject::create(kBootObjectName).addComponent<Init>(&button);
}

}  // namespace skydive
