/*
 * Pauses a level by setting the time scale to 0 and swapping the pause button for the pause
 * screen, and resumes by undoing both. The on-screen buttons, the back button and the
 * application's pause and focus notifications all go through the same pause and resume, which do
 * nothing when the menu is already in that state. Restarting resumes first, and destroying a
 * paused menu restores the time scale directly.
 */
#include "game/ui/pause_menu.hpp"

#include "game/gamer.hpp"
#include "game/level_flow.hpp"
#include "game/sound/game_sounds.hpp"
#include "game/ui/menu_kit.hpp"
#include "game/ui/screen_flow.hpp"
#include "platform/input/input.hpp"
#include "platform/scene/scene_object.hpp"
#include "platform/time/time.hpp"
#include "platform/ui/button.hpp"
#include "platform/ui/canvas.hpp"
#include "platform/ui/text.hpp"

namespace skydive {

PauseMenu& PauseMenu::build(Gamer& gamer) {
    platform::SceneObject& canvas = platform::SceneObject::create("PauseCanvas");
    canvas.addComponent<platform::Canvas>().sortingOrder = 20;  // over the HUD
    auto& layout = canvas.addComponent<ScreenLayout>();
    auto& menu = canvas.addComponent<PauseMenu>();
    menu.gamer = &gamer;

    // The click handlers keep this plain pointer; the buttons sit on the same canvas object as the
    // menu, so they belong to one hierarchy.
    PauseMenu* self = &menu;
    platform::Button& pauseButton =
        menuButton("PauseButton", canvas, layout, {880, 60, 90, 60, 30}, "II", [self] { self->pause(); });
    menu.button = &pauseButton.sceneObject();

    // Over the whole screen, so nothing of the world takes a press meanwhile.
    platform::SceneObject& screen = menuPanel("PauseScreen", canvas, layout, {0, 0, 1000, 1000});
    menuText("PauseTitle", screen, layout, {100, 250, 800, 100, 60}, "Paused");
    menuButton("Resume", screen, layout, {200, 400, 600, 90, 40}, "Resume", [self] { self->resume(); });
    platform::Text* sound = nullptr;
    menuButton(
        "Sound", screen, layout, {200, 520, 600, 90, 40}, soundLabel(GameSounds::enabled()),
        [self] { self->toggleSound(); }, &sound);
    menu.soundText = sound;
    menuButton("Restart", screen, layout, {200, 640, 600, 90, 40}, "Restart level",
               [self] { self->restart(); });
    screen.setActive(false);
    menu.screen = &screen;
    return menu;
}

// Baselines for levelEnded, which looks for a change in either count rather than for a particular
// value.
void PauseMenu::start() {
    _completedAtStart = levelRecord().completed;
    _replayedAtStart = levelRecord().replayed;
}

void PauseMenu::update() {
    if (platform::Input::backPressed()) {
        if (_paused) {
            resume();
        } else {
            pause();
        }
    }
}

void PauseMenu::pause() {
    if (_paused) return;
    _paused = true;
    // Saved before time stops. The early return above matters here: a second pause would otherwise
    // save 0 as the scale to go back to.
    _timeScale = platform::Time::timeScale();
    platform::Time::setTimeScale(0.0f);
    if (platform::SceneObject* s = screen.get()) s->setActive(true);
    if (platform::SceneObject* b = button.get()) b->setActive(false);
}

void PauseMenu::resume() {
    if (!_paused) return;
    _paused = false;
    // A pause taken while time already stood still has saved 0, and restoring that would leave the
    // game frozen, so 1 is used instead; a saved 0.5 comes back as 0.5.
    platform::Time::setTimeScale(_timeScale > 0.0f ? _timeScale : 1.0f);
    if (platform::SceneObject* s = screen.get()) s->setActive(false);
    if (platform::SceneObject* b = button.get()) b->setActive(true);
}

void PauseMenu::toggleSound() {
    GameSounds::setEnabled(!GameSounds::enabled());
    if (platform::Text* t = soundText.get()) t->text = soundLabel(GameSounds::enabled());
}

bool PauseMenu::levelEnded() const {
    return levelRecord().completed != _completedAtStart || levelRecord().replayed != _replayedAtStart;
}

void PauseMenu::restart() {
    // Resumes even when the restart is then dropped, because an ended level needs time to run to
    // reach its next scene.
    resume();
    // A level that has ended already goes on to its next scene by itself.
    if (levelEnded()) return;
    if (Gamer* level = gamer.get()) level->Replay();
}

// The time scale is global and would outlast this menu. It is touched only while paused, so a
// scale set by other code is left alone.
void PauseMenu::onDestroy() {
    // The next scene starts with time running.
    if (_paused) platform::Time::setTimeScale(_timeScale > 0.0f ? _timeScale : 1.0f);
}

void PauseMenu::away(bool& flag, bool isAway) {
    // The flag is _minimised or _unfocused, tracked apart because their notifications arrive
    // separately. If both are set and focus returns first, the game stays paused until the other
    // clears too. When the screens wait for the player, coming back only updates the flag and the
    // pause stays.
    flag = isAway;
    if (isAway) {
        pause();
    } else if (!_minimised && !_unfocused && !screenFlow().waitForPlayer) {
        resume();  // nobody is there to press Resume
    }
}

void PauseMenu::onApplicationPause(bool paused) { away(_minimised, paused); }

// Inverted, since away expects true for leaving.
void PauseMenu::onApplicationFocus(bool hasFocus) { away(_unfocused, !hasFocus); }

}  // namespace skydive
