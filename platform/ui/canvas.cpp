/*
 * Tracks the canvases of the current engine and keeps root canvases fitted to the screen. awake()
 * registers a canvas, and onDestroy() must remove it because the registry holds raw pointers;
 * rootCanvases() filters and sorts that list for its callers. update() repeats the fit, which
 * picks up a changed screen size.
 */
#include "platform/ui/canvas.hpp"

#include <algorithm>

#include "platform/engine/engine.hpp"
#include "platform/app/screen.hpp"
#include "platform/scene/scene_object.hpp"
#include "platform/ui/event_system.hpp"
#include "platform/ui/rect_transform.hpp"

namespace platform {
namespace {

struct CanvasRegistry {
    CanvasRegistry() { roots.reserve(16); }
    std::vector<Canvas*> canvases;
    std::vector<Canvas*> roots;  // rebuilt on each query
};

CanvasRegistry& registry() { return Engine::current().service<CanvasRegistry>(); }

}  // namespace

// The returned list is the registry's own buffer: the next call rewrites it, so don't keep it.
const std::vector<Canvas*>& Canvas::rootCanvases() {
    CanvasRegistry& r = registry();
    r.roots.clear();
    for (Canvas* c : r.canvases) {
        if (c->isActiveAndEnabled() && !c->isDestroying() && c->isRootCanvas()) r.roots.push_back(c);
    }
    // Insertion sort: stable, and unlike std::stable_sort it takes no buffer from the heap.
    for (std::size_t i = 1; i < r.roots.size(); ++i) {
        Canvas* c = r.roots[i];
        std::size_t j = i;
        // Strictly greater, so equal orders keep their waking order: 2, 0, 2 becomes 0, 2, 2 with
        // the first 2 still ahead.
        for (; j > 0 && r.roots[j - 1]->sortingOrder > c->sortingOrder; --j) r.roots[j] = r.roots[j - 1];
        r.roots[j] = c;
    }
    return r.roots;
}

// Looks only for the presence of a canvas above, not whether it is enabled.
bool Canvas::isRootCanvas() const {
    for (const Transform* t = transform().parent(); t; t = t->parent()) {
        if (t->sceneObject().getComponent<Canvas>()) return false;
    }
    return true;
}

void Canvas::awake() {
    EventSystem::current();  // the UI hears the pointer from the first canvas on
    registry().canvases.push_back(this);
    // Must come before fitScreen(), which gives up without a RectTransform.
    if (!sceneObject().getComponent<RectTransform>()) sceneObject().addComponent<RectTransform>();
    fitScreen();
}

void Canvas::update() { fitScreen(); }

void Canvas::onDestroy() { std::erase(registry().canvases, this); }

void Canvas::fitScreen() {
    if (!isRootCanvas()) return;
    auto* rect = sceneObject().getComponent<RectTransform>();
    if (!rect) return;
    const glm::vec2 size{static_cast<float>(Screen::width()), static_cast<float>(Screen::height())};
    if (rect->size() == size && rect->position() == size * 0.5f) return;
    rect->setSize(size);
    rect->setPosition(size * 0.5f);
}

}  // namespace platform
