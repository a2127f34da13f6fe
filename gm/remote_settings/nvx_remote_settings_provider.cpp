/*
 * Signals readiness in two stages, with the flags set before the events that announce them, and
 * lets callers queue an action for the second stage.
 */
#include "gm/remote_settings/nvx_remote_settings_provider.hpp"

#include <utility>

#include "runtime/routines/coroutine_controller.hpp"

namespace NuvixGM::RemoteSettings {

void NvxRemoteSettingsProvider::DoAfterInitialized(std::function<void()> action) {
    if (!action) return;
    if (_isInitialized) {
        action();
        return;
    }
    Initialized.add([this, action = std::move(action)](bool) {
        // The handler asks the event for its own handle, because the result of add is not
        // available inside the lambda.
        const platform::EventHandle self = Initialized.currentHandle();
        action();
        Initialized.remove(self);
    });
}

void NvxRemoteSettingsProvider::SetRemoteSettingsReceived(bool isSuccess) {
    _hasSignalled = true;
    _isRemoteSettingsReceived = isSuccess;
    RemoteSettingsReceived.raise(isSuccess);
    // The store may be destroyed before the delayed call runs; the reference then yields null.
    platform::ObjectRef<NvxRemoteSettingsProvider> self(this);
    NuvixCoroutine::CoroutineController::DoAfterFixedUpdate(
        [self, isSuccess] {
            NvxRemoteSettingsProvider* store = self.get();
            if (!store) return;
            store->_isInitialized = true;
            store->Initialized.raise(isSuccess);
        },
        InitializationCoroutineKey, false);
}

}  // namespace NuvixGM::RemoteSettings
