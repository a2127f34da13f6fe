/*
 * Builds the hidden title panel and holds back the level until Play is pressed. The caller polls
 * readyToPlay, which reveals the panel when first needed and answers false until the Play button
 * has set _played. When the screens do not wait for a player it answers true and the panel stays
 * hidden.
 */
#include "game/ui/title_screen.hpp"

#include "game/sound/game_sounds.hpp"
#include "game/ui/menu_kit.hpp"
#include "game/ui/screen_flow.hpp"
#include "platform/scene/scene_object.hpp"
#include "platform/ui/text.hpp"

namespace skydive {

TitleScreen& TitleScreen::build(platform::SceneObject& canvas, ScreenLayout& layout) {
    auto& title = canvas.addComponent<TitleScreen>();
    TitleScreen* self = &title;
    platform::SceneObject& panel = menuPanel("TitleScreen", canvas, layout, {150, 470, 700, 330});
    menuText("Tagline", panel, layout, {170, 490, 660, 60, 30}, "Catch outfits, dodge drones");
    menuButton("Play", panel, layout, {250, 570, 500, 100, 50}, "Play", [self] { self->play(); });
    platform::Text* sound = nullptr;
    menuButton(
        "Sound", panel, layout, {250, 690, 500, 80, 34}, soundLabel(GameSounds::enabled()),
        [self] { self->toggleSound(); }, &sound);
    title.soundText = sound;
    panel.setActive(false);
    // The status reference is left for the caller to set; while it is empty, showing the title
    // hides nothing.
    title.panel = &panel;
    return title;
}

bool TitleScreen::readyToPlay() {
    if (!screenFlow().waitForPlayer) return true;
    // The panel's own active state tells whether the title is already up, so later polls skip the
    // swap with the status text.
    if (platform::SceneObject* p = panel.get(); p && !p->activeSelf()) {
        p->setActive(true);
        if (platform::SceneObject* s = status.get()) s->setActive(false);
    }
    return _played;
}

void TitleScreen::toggleSound() {
    GameSounds::setEnabled(!GameSounds::enabled());
    if (platform::Text* t = soundText.get()) t->text = soundLabel(GameSounds::enabled());
}

}  // namespace skydive
