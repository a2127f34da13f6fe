#pragma once
// The pause of a level: the pause button (top right), the back button or
// Escape open the pause screen (resume, sound on/off, restart the level), and
// so does leaving the game (minimised, hidden or out of focus). While paused
// the world's time stands still: the fall, the timers and the level end wait.
// Back at the game, the pause screen waits for the player; a scripted run
// (see ScreenFlow) resumes at once.

#include "platform/core/object_ref.hpp"
#include "platform/scene/component.hpp"

namespace platform {
class SceneObject;
class Text;
}  // namespace platform

namespace skydive {

class Gamer;

class PauseMenu : public platform::Component {
public:
    // The level's pause canvas with its button and screen.
    static PauseMenu& build(Gamer& gamer);

    platform::ObjectRef<Gamer> gamer;                   // scene: restarts the level
    platform::ObjectRef<platform::SceneObject> screen;  // the pause screen
    platform::ObjectRef<platform::SceneObject> button;  // the pause button
    platform::ObjectRef<platform::Text> soundText;

    bool isPaused() const { return _paused; }
    void pause();
    void resume();
    void toggleSound();
    // Plays the level again from its start (a lost level for the client).
    void restart();

protected:
    void start() override;
    void update() override;
    void onDestroy() override;
    void onApplicationPause(bool paused) override;
    void onApplicationFocus(bool hasFocus) override;

private:
    void away(bool& flag, bool isAway);
    bool levelEnded() const;

    bool _paused = false;
    bool _minimised = false;
    bool _unfocused = false;
    float _timeScale = 1.0f;  // what the pause replaced
    int _completedAtStart = 0;
    int _replayedAtStart = 0;
};

}  // namespace skydive
