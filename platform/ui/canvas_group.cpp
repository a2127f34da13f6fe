/*
 * Resolves what nested groups mean for one object by walking from it to the root. A single walker
 * picks the groups that count, and each query folds them differently: alpha multiplies, while the
 * two permission queries stop at the first refusal.
 */
#include "platform/ui/canvas_group.hpp"

#include "platform/scene/scene_object.hpp"

namespace platform {
namespace {

// Walks the groups that apply to `object`, innermost first; fn returns false to stop.
template <class Fn>
void forEachGroup(const SceneObject& object, Fn&& fn) {
    for (const Transform* t = &object.transform(); t; t = t->parent()) {
        const SceneObject& o = t->sceneObject();
        bool stop = false;
        for (const auto& c : o.components()) {
            auto* group = dynamic_cast<const CanvasGroup*>(c.get());
            // Disabled or dying groups are passed over, along with their ignoreParentGroups.
            if (!group || !group->enabled() || group->isDestroying()) continue;
            if (!fn(*group)) return;
            // Only noted here, so the object's other groups still count before the walk ends.
            if (group->ignoreParentGroups) stop = true;
        }
        if (stop) return;
    }
}

}  // namespace

float CanvasGroup::effectiveAlpha(const SceneObject& object) {
    float a = 1.0f;
    forEachGroup(object, [&](const CanvasGroup& g) {
        // 0.5 inside 0.5 gives 0.25; with no groups the result stays 1.
        a *= g.alpha;
        return true;
    });
    return a;
}

bool CanvasGroup::allowsRaycasts(const SceneObject& object) {
    bool allowed = true;
    forEachGroup(object, [&](const CanvasGroup& g) {
        allowed = g.blocksRaycasts;
        return allowed;
    });
    return allowed;
}

bool CanvasGroup::allowsInteraction(const SceneObject& object) {
    bool allowed = true;
    forEachGroup(object, [&](const CanvasGroup& g) {
        allowed = g.interactable;
        return allowed;
    });
    return allowed;
}

}  // namespace platform
