/*
 * Switches an object through its particle effect if it has one, otherwise through its active flag;
 * the early return keeps the two ways apart.
 */
#include "game/visibility.hpp"

#include "platform/render/particle_effect.hpp"
#include "platform/scene/scene_object.hpp"

namespace skydive {

void setShown(platform::SceneObject* object, bool shown) {
    if (!object) return;
    if (auto* effect = object->getComponent<platform::ParticleEffect>()) {
        // An active object whose effect has stopped playing still needs a new start.
        if (shown && (!object->activeSelf() || !effect->isPlaying())) effect->show();
        if (!shown && object->activeSelf()) effect->hide();
        return;
    }
    if (object->activeSelf() != shown) object->setActive(shown);
}

}  // namespace skydive
