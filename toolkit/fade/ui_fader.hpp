#pragma once
// Fades a UI element and all its children in or out, linearly over a duration on game time,
// by the alpha of its canvas group (added when the element has none), then calls back and
// removes itself. The operations and fields are FaderCore's; every start, the static
// fadeIn(object, duration) and fadeOut(object, duration) too, draws its start alpha at once.

#include "platform/core/object_ref.hpp"
#include "platform/ui/canvas_group.hpp"
#include "toolkit/fade/fader_core.hpp"

namespace toolkit {

class UIFader : public FaderCore<UIFader> {
public:
    platform::ObjectRef<platform::CanvasGroup> canvasGroup;  // carries the alpha

    // The set-up every start runs: takes the element's canvas group, adding one if needed.
    void checkCanvasGroup();

private:
    friend class FaderCore<UIFader>;
    static constexpr bool kStaticFadeDrawsAtOnce = true;
    float carriedAlpha();
    void carry(float alpha, bool draw);

    float _written = 1.0f;  // the alpha the fade holds, drawn on the group unless _undrawn
    bool _undrawn = false;
};

extern template class FaderCore<UIFader>;

}  // namespace toolkit
