#include "platform/ui/canvas.hpp"

#include <algorithm>

#include "platform/engine/engine.hpp"
#include "platform/render/screen.hpp"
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

const std::vector<Canvas*>& Canvas::rootCanvases() {
    CanvasRegistry& r = registry();
    r.roots.clear();
    for (Canvas* c : r.canvases) {
        if (c->isActiveAndEnabled() && !c->isDestroying() && c->isRootCanvas()) r.roots.push_back(c);
    }
    std::stable_sort(r.roots.begin(), r.roots.end(),
                     [](const Canvas* a, const Canvas* b) { return a->sortingOrder < b->sortingOrder; });
    return r.roots;
}

bool Canvas::isRootCanvas() const {
    for (const Transform* t = transform().parent(); t; t = t->parent()) {
        if (t->sceneObject().getComponent<Canvas>()) return false;
    }
    return true;
}

void Canvas::awake() {
    EventSystem::current();  // the UI hears the pointer from the first canvas on
    registry().canvases.push_back(this);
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
