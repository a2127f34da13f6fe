#pragma once
// Showing and hiding scene objects as the game does it: an effect is started
// when shown and stopped (its particles cleared) when hidden; anything else is
// switched active or inactive. Null does nothing; asking for the state an
// object is already in changes nothing.

namespace platform {
class SceneObject;
}

namespace skydive {

void setShown(platform::SceneObject* object, bool shown);

}  // namespace skydive
