#pragma once
// The concrete client controller of the studio's games. Whoever builds the
// boot scene passes the values its authors set:
//
//   SceneObject::create("NvxGm").addComponent<NuvixGames::NvxGmController>(
//       NuvixGM::NvxGmControllerSettings{gameId, secretKey, gameSettings});

#include "gm/nvx_gm_controller_base.hpp"

namespace NuvixGames {

class NvxGmController : public NuvixGM::NvxGmControllerBase {
public:
    explicit NvxGmController(NuvixGM::NvxGmControllerSettings settings = {});

protected:
    void OnAwake() override;
    void OnPause(bool pauseStatus) override;
    void OnFocus(bool hasFocus) override;
    void OnQualitySettingsApplied(int qualitySetting) override;
};

}  // namespace NuvixGames
