#pragma once
// The boot scene's component: waits until the client reports itself
// initialized, then loads the level the player reached last. When the client
// says the app is too old it stops for good and shows the update button,
// which opens the store page. With a title screen, the load also waits for
// the player's Play.

#include "platform/core/event.hpp"
#include "platform/core/object_ref.hpp"
#include "platform/scene/component.hpp"

namespace platform {
class Button;
}

namespace skydive {

class TitleScreen;

class Init : public platform::Component {
public:
    // The button is the scene's; it is hidden as the component is created.
    explicit Init(platform::Button* updateButton);

    platform::ObjectRef<platform::Button> updateButton;
    bool gameIsStoped = false;  // an update is required: no level is ever loaded
    // The title screen, where the scene has one: the level loads once its Play is pressed.
    platform::ObjectRef<TitleScreen> title;

    void onUpdateRequired();
    void StoreUpdate();

protected:
    void awake() override;
    void start() override;
    void update() override;
    void onDestroy() override;

private:
    platform::EventHandle _updateRequiredHandle;
    platform::EventHandle _clickHandle;
    bool _loadRequested = false;
};

}  // namespace skydive
