/*
 * Runs one named state at a time against a clock in seconds and turns that clock into local poses
 * on scene objects. play(), start() and the end of a non-looping state switch through enter(),
 * which sets the clock, counts the change and looks up one target per track. lateUpdate() then
 * advances the clock and calls sample(), which pairs tracks and targets by index, so the two lists
 * must stay in step. States are referred to by index, which holds because they are replaced in
 * place or appended, not removed.
 */
#include "platform/render/animator.hpp"

#include <cmath>

#include "platform/core/console.hpp"
#include "platform/math/rotation.hpp"
#include "platform/scene/scene_object.hpp"
#include "platform/time/time.hpp"

namespace platform {
namespace {
const std::string kNoState;
}

AnimationState& Animator::addState(std::string name, float durationSeconds, bool loop, std::string next) {
    const int existing = find(name);
    // A negative duration is stored as 0; normalizedTime() then reports 1 instead of dividing by
    // it.
    AnimationState state{name, durationSeconds > 0.0f ? durationSeconds : 0.0f, loop, std::move(next), 1.0f,
                         {}};
    if (existing >= 0) {
        // Replacing in place keeps the index, so a _current that points here still refers to a
        // valid state.
        _states[static_cast<std::size_t>(existing)] = std::move(state);
        return _states[static_cast<std::size_t>(existing)];
    }
    _states.push_back(std::move(state));
    return _states.back();
}

bool Animator::hasState(std::string_view name) const { return find(name) >= 0; }

int Animator::find(std::string_view name) const {
    for (std::size_t i = 0; i < _states.size(); ++i) {
        if (_states[i].name == name) return static_cast<int>(i);
    }
    return -1;
}

bool Animator::play(std::string_view name) {
    const int index = find(name);
    if (index < 0) {
        Console::warning("Animator on \"" + this->name() + "\": state \"" + std::string(name) +
                         "\" could not be found");
        return false;
    }
    // The current state is not entered again, so calling this every frame neither restarts it nor
    // adds to _changes.
    if (index != _current) enter(index, 0.0f);
    return true;
}

bool Animator::play(std::string_view name, float normalizedTime) {
    if (!play(name)) return false;
    // The time is set even when the state was already playing, so passing 0 restarts it. With a
    // duration of 2 seconds, 0.25 starts at 0.5 seconds.
    _time = _states[static_cast<std::size_t>(_current)].duration * normalizedTime;
    return true;
}

const std::string& Animator::currentState() const {
    return _current >= 0 ? _states[static_cast<std::size_t>(_current)].name : kNoState;
}

float Animator::normalizedTime() const {
    if (_current < 0) return 0.0f;
    const float d = _states[static_cast<std::size_t>(_current)].duration;
    return d > 0.0f ? _time / d : 1.0f;
}

void Animator::enter(int index, float time) {
    _current = index;
    _time = time;
    ++_changes;
    resolveTargets();
}

void Animator::resolveTargets() {
    const AnimationState& state = _states[static_cast<std::size_t>(_current)];
    _targets.clear();
    for (const AnimationTrack& track : state.tracks) {
        SceneObject* target = &sceneObject();
        if (!track.path.empty()) {
            Transform* found = transform().find(track.path);
            target = found ? &found->sceneObject() : nullptr;
            if (!target) {
                Console::warning("Animator on \"" + name() + "\": state \"" + state.name + "\" animates \"" +
                                 track.path + "\", which is not there");
            }
        }
        // A missing child still takes a slot, as a null target that sample() skips; leaving it out
        // would shift later tracks onto the wrong objects.
        _targets.emplace_back(target);
    }
}

void Animator::start() {
    // Like a default state: the first one added plays unless something was asked for.
    if (_current < 0 && !_states.empty()) enter(0, 0.0f);
}

void Animator::lateUpdate() {
    if (_current < 0) return;
    const AnimationState& state = _states[static_cast<std::size_t>(_current)];
    if (_targets.size() != state.tracks.size()) resolveTargets();  // tracks added after play()
    _time += Time::deltaTime() * speed * state.speed;
    if (!state.loop && _time >= state.duration) {
        // Pinning the clock makes the last pose exact, and sampling before enter() applies it even
        // when another state follows. With a duration of 1, a clock of 1.03 is cut to 1 and the
        // next state starts at 0, first sampled on the following update.
        _time = state.duration;
        sample();
        if (!state.next.empty()) {
            const int next = find(state.next);
            if (next >= 0 && next != _current) enter(next, 0.0f);
        }
        return;
    }
    sample();
}

void Animator::sample() {
    const AnimationState& state = _states[static_cast<std::size_t>(_current)];
    float t = _time;
    // Only the sampling time wraps; _time keeps growing. With a duration of 2 and _time at 5, the
    // pose is taken at 1 while normalizedTime() gives 2.5.
    if (state.loop && state.duration > 0.0f) t = std::fmod(t, state.duration);
    for (std::size_t i = 0; i < state.tracks.size() && i < _targets.size(); ++i) {
        SceneObject* target = _targets[i].get();
        const auto& keys = state.tracks[i].keys;
        if (!target || keys.empty()) continue;
        // Finds the last key at or before t. Before the first key or after the last there is
        // nothing to blend, so that key's pose is held.
        std::size_t k = 0;
        while (k + 1 < keys.size() && keys[k + 1].time <= t) ++k;
        AnimationKey pose = keys[k];
        if (k + 1 < keys.size() && t > keys[k].time) {
            const AnimationKey& b = keys[k + 1];
            const float span = b.time - keys[k].time;
            // Keys at 1 and 3 seconds with t at 1.5 give f = 0.25.
            const float f = span > 0.0f ? (t - keys[k].time) / span : 1.0f;
            pose.localPosition = glm::mix(keys[k].localPosition, b.localPosition, f);
            // Angles blend as plain numbers, not along the shortest turn: halfway from 350 to 10
            // is 180.
            pose.localEulerAngles = glm::mix(keys[k].localEulerAngles, b.localEulerAngles, f);
            pose.localScale = glm::mix(keys[k].localScale, b.localScale, f);
        }
        Transform& tr = target->transform();
        tr.setLocalPosition(pose.localPosition);
        tr.setLocalRotation(quatFromEuler(pose.localEulerAngles));
        tr.setLocalScale(pose.localScale);
    }
}

}  // namespace platform
