#include "toolkit/fade/fader.hpp"

namespace toolkit {

template class FaderCore<Fader>;

void Fader::checkCanvasGroup() {
    meshRenderer = sceneObject().getComponent<platform::MeshRenderer>();
    // material() gives the renderer its own instance on first use.
    if (platform::MeshRenderer* renderer = meshRenderer.get()) color = renderer->material().color;
}

void Fader::carry(float alpha, bool draw) {
    color.w = alpha;
    if (!draw) return;
    if (platform::MeshRenderer* renderer = meshRenderer.get()) renderer->material().color = color;
}

}  // namespace toolkit
