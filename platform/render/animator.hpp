#pragma once
// Plays named animation states. A state has a duration, loops or not, may
// name the state that follows it when it ends, and may carry transform
// tracks: keyed local positions, Euler angles and scales of the animator's
// object or a child path, sampled linearly after every frame's updates.
// A state without tracks is a pure timer the game can ask about.

#include <string>
#include <string_view>
#include <vector>

#include <glm/glm.hpp>

#include "platform/core/object_ref.hpp"
#include "platform/scene/component.hpp"

namespace platform {

class SceneObject;

struct AnimationKey {
    float time = 0.0f;  // seconds into the state
    glm::vec3 localPosition{0.0f};
    glm::vec3 localEulerAngles{0.0f};  // degrees
    glm::vec3 localScale{1.0f};
};

struct AnimationTrack {
    std::string path;                // child path below the animator's object; empty: the object itself
    std::vector<AnimationKey> keys;  // by increasing time
};

struct AnimationState {
    std::string name;
    float duration = 1.0f;  // seconds
    bool loop = true;
    std::string next;  // played when a non-looping state ends; empty: hold the last pose
    float speed = 1.0f;
    std::vector<AnimationTrack> tracks;
};

class Animator : public Component {
public:
    // Adds a state or replaces the one of that name; returns it for adding
    // tracks (the reference holds until the next addState).
    AnimationState& addState(std::string name, float durationSeconds, bool loop = true,
                             std::string next = {});
    bool hasState(std::string_view name) const;

    // Switches to the state from its start; asking for the state already
    // playing keeps its time. An unknown name logs a warning, returns false and
    // keeps the current state.
    bool play(std::string_view name);
    // Switches and sets the time as a fraction of the duration.
    bool play(std::string_view name, float normalizedTime);

    const std::string& currentState() const;  // empty before anything played
    bool isPlaying(std::string_view name) const { return currentState() == name; }
    float stateTime() const { return _time; }  // seconds into the current state
    float normalizedTime() const;              // 0..1 for a non-looping state; grows past 1 when looping
    int stateChanges() const { return _changes; }

    float speed = 1.0f;  // multiplies every state's speed

protected:
    void start() override;
    void lateUpdate() override;

private:
    int find(std::string_view name) const;
    void enter(int index, float time);
    void resolveTargets();
    void sample();

    std::vector<AnimationState> _states;
    std::vector<ObjectRef<SceneObject>> _targets;  // per track of the current state
    int _current = -1;
    float _time = 0.0f;
    int _changes = 0;
};

}  // namespace platform
