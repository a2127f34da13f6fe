/*
 * Holds the boot scene until a level may be loaded. awake() subscribes to the update event and the
 * button, start() makes sure a level is stored, and update() polls every condition each frame
 * until it asks for the load once. A required update sets a flag that blocks that load from then
 * on.
 */
#include "game/init.hpp"

#include "game/level_flow.hpp"
#include "game/ui/title_screen.hpp"
#include "gm/nvx_gm.hpp"
#include "gm/nvx_gm_controller_base.hpp"
#include "platform/prefs/prefs.hpp"
#include "platform/scene/scene_object.hpp"
#include "platform/ui/button.hpp"

namespace skydive {

Init::Init(platform::Button* button) : updateButton(button) {}

void Init::awake() {
    if (platform::Button* button = updateButton.get()) button->sceneObject().setActive(false);
    // The callbacks capture this, so both handles are kept for onDestroy() to remove them.
    _updateRequiredHandle =
        NuvixGM::NvxGmControllerBase::UpdateRequired().add([this] { onUpdateRequired(); });
    if (platform::Button* button = updateButton.get()) {
        _clickHandle = button->onClick().add([this] { StoreUpdate(); });
    }
}

void Init::start() {
    // Seeded only when missing, so a returning player's progress is kept and update() finds a
    // stored level.
    if (!platform::Prefs::hasKey(kCurrentLevelKey)) platform::Prefs::setInt(kCurrentLevelKey, kFirstLevel);
}

void Init::update() {
    // The load replaces this scene at the next frame start; ask for it once.
    if (_loadRequested || gameIsStoped || !NuvixGM::NvxGmControllerBase::IsInitialized()) return;
    if (TitleScreen* screen = title.get(); screen && !screen->readyToPlay()) return;
    _loadRequested = true;
    loadLevel(platform::Prefs::getInt(kCurrentLevelKey, 0));
}

void Init::onDestroy() {
    // The event is the process's; this component is not.
    NuvixGM::NvxGmControllerBase::UpdateRequired().remove(_updateRequiredHandle);
    if (platform::Button* button = updateButton.get()) button->onClick().remove(_clickHandle);
}

void Init::onUpdateRequired() {
    gameIsStoped = true;
    if (platform::Button* button = updateButton.get()) button->sceneObject().setActive(true);
}

void Init::StoreUpdate() { NuvixGM::NvxGm::OpenStorePage(); }

}  // namespace skydive
