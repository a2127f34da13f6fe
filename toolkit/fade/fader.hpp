#pragma once
// Fades a 3-D object in or out, linearly over a duration on game time, by the alpha of its
// mesh renderer's material colour, then calls back and removes itself. The material changed
// is the renderer's own instance, so objects sharing a material asset never fade together.
// The operations and fields are FaderCore's; the static fadeIn(object, duration) and
// fadeOut(object, duration) leave the material alone until the first frame step, which
// already draws the first stepped alpha.

#include <glm/vec4.hpp>

#include "platform/core/object_ref.hpp"
#include "platform/render/mesh_renderer.hpp"
#include "toolkit/fade/fader_core.hpp"

namespace toolkit {

class Fader : public FaderCore<Fader> {
public:
    platform::ObjectRef<platform::MeshRenderer> meshRenderer;
    glm::vec4 color{1.0f};  // drawn on the material; w (alpha) is the fade value

    // The set-up every start runs: takes the mesh renderer and copies its material colour.
    // (The name is shared with UIFader, whose set-up finds a canvas group.)
    void checkCanvasGroup();

private:
    friend class FaderCore<Fader>;
    static constexpr bool kStaticFadeDrawsAtOnce = false;
    float carriedAlpha() const { return color.w; }
    void carry(float alpha, bool draw);
};

extern template class FaderCore<Fader>;

}  // namespace toolkit
