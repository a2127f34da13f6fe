#include "gm/services/nvx_gm_live_tune.hpp"

#include "gm/nvx_gm.hpp"
#include "platform/app/screen.hpp"
#include "platform/prefs/prefs.hpp"

namespace NuvixGM {

NvxGmLiveTune::NvxGmLiveTune() {
    NvxGm::DoAfterInitialized([this] { OnHubInitialized(); });
}

bool NvxGmLiveTune::IsLiveTuneEnabled() {
    if (_isLiveTuneEnabled == -1) {
        _isLiveTuneEnabled = platform::Prefs::hasKey(LiveTuneEnabledKey)
                                 ? platform::Prefs::getInt(LiveTuneEnabledKey, 1)
                                 : 1;
    }
    return _isLiveTuneEnabled == 1 && _isLiveTuneEnabledFromGameSettings;
}

void NvxGmLiveTune::SetIsLiveTuneEnabled(bool value) {
    _isLiveTuneEnabled = value ? 1 : 0;
    platform::Prefs::setInt(LiveTuneEnabledKey, _isLiveTuneEnabled);
}

void NvxGmLiveTune::OnHubInitialized() {
    _isLiveTuneEnabledFromGameSettings = NvxGm::GameSettings().LiveTuneEnabled();
    if (!IsLiveTuneEnabled()) return;
    const platform::Resolution resolution = platform::Screen::currentResolution();
    _initialWidth = resolution.width;
    _initialHeight = resolution.height;
    _source = LiveTuneSource::None;
}

}  // namespace NuvixGM
