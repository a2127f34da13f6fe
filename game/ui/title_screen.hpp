#pragma once
// The title screen: once the boot screen has the client ready, the game waits
// for Play (with a sound on/off switch beside it) before it loads the level.
// A scripted run (see ScreenFlow) passes it at once.

#include "platform/core/object_ref.hpp"
#include "platform/scene/component.hpp"

namespace platform {
class SceneObject;
class Text;
}  // namespace platform

namespace skydive {

class ScreenLayout;

class TitleScreen : public platform::Component {
public:
    // The title's panel on the boot scene's canvas, hidden until it is offered.
    static TitleScreen& build(platform::SceneObject& canvas, ScreenLayout& layout);

    platform::ObjectRef<platform::SceneObject> panel;
    platform::ObjectRef<platform::SceneObject> status;  // the boot screen's "Getting ready..."
    platform::ObjectRef<platform::Text> soundText;

    // Called while the level could load: shows the title, and says whether
    // the player has pressed Play (always true for a scripted run).
    bool readyToPlay();
    void play() { _played = true; }
    void toggleSound();

private:
    bool _played = false;
};

}  // namespace skydive
