#include "toolkit/fade/ui_fader.hpp"

#include <algorithm>

namespace toolkit {

template class FaderCore<UIFader>;

void UIFader::checkCanvasGroup() {
    canvasGroup = sceneObject().getComponent<platform::CanvasGroup>();
    if (!canvasGroup) canvasGroup = &sceneObject().addComponent<platform::CanvasGroup>();
}

float UIFader::carriedAlpha() {
    if (!canvasGroup) {
        // Someone removed the group mid-fade: a new one carries on from where the fade was.
        checkCanvasGroup();
        if (!_undrawn) canvasGroup->alpha = _written;
    }
    // Not drawn yet: the group still shows what it had.
    return _undrawn ? _written : canvasGroup->alpha;
}

void UIFader::carry(float alpha, bool draw) {
    if (!canvasGroup) checkCanvasGroup();
    // A canvas group holds alphas of 0 to 1 only.
    _written = std::clamp(alpha, 0.0f, 1.0f);
    _undrawn = !draw;
    if (draw) canvasGroup->alpha = _written;
}

}  // namespace toolkit
