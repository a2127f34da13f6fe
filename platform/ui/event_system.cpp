/*
 * Turns each frame's mouse state into down, up and click calls on UI components. A raycast walks
 * the root canvases in draw order to find the topmost hit, handlerOwner() climbs from there to an
 * object that can respond, and sendTo() calls its components. A Press per button links the down to
 * the later up, which decides whether a click follows. The first current() call on an engine hooks
 * process() into its input.
 */
#include "platform/ui/event_system.hpp"

#include "platform/engine/engine.hpp"
#include "platform/input/input.hpp"
#include "platform/scene/scene_object.hpp"
#include "platform/ui/canvas.hpp"
#include "platform/ui/canvas_group.hpp"
#include "platform/ui/graphic.hpp"
#include "platform/ui/rect_transform.hpp"

namespace platform {
namespace {

bool listens(const Component& c) { return !c.isDestroying() && c.isActiveAndEnabled(); }

// The nearest object from `from` upwards that has a live component implementing H.
template <class H>
SceneObject* handlerOwner(SceneObject* from) {
    for (Transform* t = from ? &from->transform() : nullptr; t; t = t->parent()) {
        for (const auto& c : t->sceneObject().components()) {
            if (listens(*c) && dynamic_cast<H*>(c.get())) return &t->sceneObject();
        }
    }
    return nullptr;
}

// Every live component of `owner` implementing H gets the call.
template <class H, class Call>
void sendTo(SceneObject* owner, Call&& call) {
    if (!owner) return;
    const auto& comps = owner->components();
    // Indexed with size() read anew, so components that a handler adds don't invalidate an
    // iterator.
    for (std::size_t i = 0; i < comps.size(); ++i) {
        Component* c = comps[i].get();
        if (!listens(*c)) continue;
        if (H* h = dynamic_cast<H*>(c)) call(*h);
    }
}

}  // namespace

EventSystem& EventSystem::current() {
    EventSystem& es = Engine::current().service<EventSystem>();
    if (!es._attached) {
        // Guards against a second registration, which would process each press twice.
        es._attached = true;
        Input::state().addAfterInput([&es] { es.process(); });  // reads this frame's input
    }
    return es;
}

void EventSystem::collect(SceneObject& object, glm::vec2 point, SceneObject*& top) {
    // An inactive object hides its whole subtree, so activeSelf() is enough on the way down.
    if (!object.activeSelf() || object.isDestroying()) return;
    for (const auto& c : object.components()) {
        auto* g = dynamic_cast<Graphic*>(c.get());
        if (!g || !g->raycastTarget || !listens(*g)) continue;
        if (g->rectTransform().contains(point) && CanvasGroup::allowsRaycasts(object)) {
            // Overwrites earlier hits: the walk follows draw order, so the last one is on top.
            top = &object;
            break;
        }
    }
    const auto& children = object.transform().children();
    for (std::size_t i = 0; i < children.size(); ++i) collect(children[i]->sceneObject(), point, top);
}

SceneObject* EventSystem::raycast(glm::vec2 screenPoint) {
    SceneObject* top = nullptr;
    for (Canvas* canvas : Canvas::rootCanvases()) collect(canvas->sceneObject(), screenPoint, top);
    return top;
}

bool EventSystem::isPointerOverElement() { return raycast(Input::mousePosition()) != nullptr; }

SceneObject* EventSystem::pressedObject(int button) const {
    if (button < 0 || button >= static_cast<int>(_presses.size())) return nullptr;
    return _presses[static_cast<std::size_t>(button)].active
               ? _presses[static_cast<std::size_t>(button)].target.get()
               : nullptr;
}

void EventSystem::process() {
    const InputState& input = Input::state();
    const glm::vec2 position = input.mousePosition();
    for (int b = 0; b < static_cast<int>(_presses.size()); ++b) {
        Press& press = _presses[static_cast<std::size_t>(b)];
        if (input.buttonDown(b)) {
            SceneObject* hit = raycast(position);
            SceneObject* downOwner = handlerOwner<IPointerDownHandler>(hit);
            // A down handler wins over a click handler, even one nearer to the hit.
            SceneObject* target = downOwner ? downOwner : handlerOwner<IPointerClickHandler>(hit);
            // Stored before the handlers run, so pressedObject() already reports it.
            press = {target, hit, position, true};
            const PointerEventData data{b, position, position, target, hit, hit};
            sendTo<IPointerDownHandler>(downOwner, [&](IPointerDownHandler& h) { h.onPointerDown(data); });
        }
        // Checked after the down, so a press and release in one frame can still give a click.
        if (input.buttonUp(b) && press.active) {
            SceneObject* hit = raycast(position);
            SceneObject* target = press.target.get();
            const PointerEventData data{b, position, press.pressPosition, target, press.raw.get(), hit};
            // Cleared after data has read it and before the handlers run, so pressedObject() gives
            // them null for this button.
            press = {};
            sendTo<IPointerUpHandler>(target, [&](IPointerUpHandler& h) { h.onPointerUp(data); });
            // A handler may have destroyed the target: ask again before the click.
            SceneObject* clickOwner = handlerOwner<IPointerClickHandler>(hit);
            // Pressing on one element and releasing over another sends the up to the first and
            // clicks neither.
            if (target && clickOwner == target && !target->isDestroying()) {
                sendTo<IPointerClickHandler>(target,
                                             [&](IPointerClickHandler& h) { h.onPointerClick(data); });
            }
        }
    }
}

}  // namespace platform
