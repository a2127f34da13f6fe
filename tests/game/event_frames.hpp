#pragma once
// Tells a level's steady frames from the frames of an event, for checks that a steady frame
// of the game allocates nothing. An event frame is one with a contact, a landing, a level's
// end, a scene load asked for, made or settling, or anything that adds a component (a HUD
// fade, a timer); the few frames after one count too, since what it starts (the progress
// send of a level's end) begins there.

#include <cstddef>
#include <cstdint>

#include "game/level_flow.hpp"
#include "game/player_controller.hpp"
#include "game/scenes/level_scene.hpp"
#include "platform/engine/engine.hpp"
#include "platform/scene/scene_object.hpp"

namespace testsupport {

class EventFrames {
public:
    static constexpr int kSettleFrames = 30;    // after a load: first frames create what the level needs
    static constexpr int kAftermathFrames = 3;  // after an event: the work it started has begun

    explicit EventFrames(platform::Engine& engine) : _engine(engine) {}

    // Call before stepping a frame.
    void before() {
        const skydive::PlayerController* player = skydiver();
        _counter = player ? player->counter : 0;
        _ground = player && player->isGround;
        _completed = skydive::levelRecord().completed;
        _objects = _engine.world().objects().size();
        _components = _engine.world().componentsAdded();
        _loads = _engine.scenes().loadsCompleted();
    }

    // Call after stepping it: whether it was an event's frame.
    bool after() {
        _settled = false;
        if (_engine.scenes().loadsCompleted() != _loads) _settling = kSettleFrames;
        const bool settlingFrame = _settling > 0;
        if (_settling > 0 && --_settling == 0) _settled = true;
        const skydive::PlayerController* player = skydiver();
        const bool happened =
            settlingFrame || !player || player->counter != _counter || player->isGround != _ground ||
            skydive::levelRecord().completed != _completed || _engine.world().objects().size() != _objects ||
            _engine.world().componentsAdded() != _components || _engine.scenes().loadPending();
        _aftermath = happened ? kAftermathFrames : (_aftermath > 0 ? _aftermath - 1 : 0);
        return happened || _aftermath > 0;
    }

    // Whether the frame just stepped ended the settling of a load: the level runs on its own.
    bool settled() const { return _settled; }

    static const skydive::PlayerController* skydiver() {
        const platform::SceneObject* object = platform::SceneObject::find(skydive::kSkydiverName);
        return object ? object->getComponent<skydive::PlayerController>() : nullptr;
    }

private:
    platform::Engine& _engine;
    std::int32_t _counter = 0;
    bool _ground = false;
    std::int32_t _completed = 0;
    std::size_t _objects = 0;
    std::size_t _components = 0;
    int _loads = 0;
    int _settling = 0;
    int _aftermath = 0;
    bool _settled = false;
};

}  // namespace testsupport
