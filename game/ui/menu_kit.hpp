#pragma once
// The pieces the game's menus are made of: opaque panels, texts and buttons
// laid out in screen units (see ScreenLayout). Every button plays the button
// sound when clicked.

#include <functional>

#include <glm/vec4.hpp>

#include "game/screen_layout.hpp"

namespace platform {
class Button;
class SceneObject;
class Text;
}  // namespace platform

namespace skydive {

// Dark enough under white text for a contrast far above 4.5:1, opaque over the world.
inline constexpr glm::vec4 kMenuPanel{0.06f, 0.08f, 0.14f, 0.94f};
inline constexpr glm::vec4 kMenuButton{0.12f, 0.38f, 0.72f, 1.0f};
inline constexpr glm::vec4 kMenuText{1.0f, 1.0f, 1.0f, 1.0f};
inline constexpr glm::vec4 kStarGold{1.0f, 0.84f, 0.25f, 1.0f};

platform::SceneObject& menuPanel(const char* name, platform::SceneObject& parent, ScreenLayout& layout,
                                 LayoutBox box);
// A centred line that shrinks to fit its box rather than wrap out of it.
platform::Text& menuText(const char* name, platform::SceneObject& parent, ScreenLayout& layout, LayoutBox box,
                         const char* text, glm::vec4 color = kMenuText);
// A button with a centred label; the label is returned through `label` when asked for.
platform::Button& menuButton(const char* name, platform::SceneObject& parent, ScreenLayout& layout,
                             LayoutBox box, const char* text, std::function<void()> onClick,
                             platform::Text** label = nullptr);

// "Sound: on" / "Sound: off".
const char* soundLabel(bool on);

}  // namespace skydive
