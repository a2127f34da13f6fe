/*
 * Emits, moves and retires particles inside a pool whose size is set at construction. The live
 * ones fill the front of _pool and _count marks their end: emit() writes there, simulate() closes
 * gaps from there, and clear() just resets it. A step first ages and moves the existing particles
 * and then emits new ones, which therefore start at the object's position with age zero. When the
 * pool is full, further particles are dropped.
 */
#include "platform/render/particle_effect.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/scene/scene_object.hpp"
#include "platform/time/time.hpp"

namespace platform {

ParticleEffect::ParticleEffect(int capacity) : ParticleEffect(ParticleSettings{}, capacity) {}

// A capacity below 1 becomes 1. A zero seed is replaced because xorshift can never leave the state
// zero.
ParticleEffect::ParticleEffect(ParticleSettings s, int capacity)
    : Renderer(DefaultMaterials::current().sprite),
      settings(s),
      _pool(static_cast<std::size_t>(std::max(capacity, 1))),
      _rng(s.seed ? s.seed : 1u) {}

void ParticleEffect::awake() {
    if (settings.playOnAwake) play();
}

void ParticleEffect::play() {
    _playing = true;
    _elapsed = 0.0f;
    _emitDebt = 0.0f;
    emit(settings.burstCount);
}

void ParticleEffect::stop(bool clearParticles) {
    _playing = false;
    if (clearParticles) clear();
}

void ParticleEffect::clear() { _count = 0; }

void ParticleEffect::show() {
    const bool wasPlaying = _playing;
    sceneObject().setActive(true);
    // Waking for the first time may already have played it (playOnAwake).
    if (wasPlaying || !_playing) play();
}

void ParticleEffect::hide() {
    stop(true);
    sceneObject().setActive(false);
}

float ParticleEffect::random01() {
    // xorshift32: cheap, allocation-free and the same on every machine.
    _rng ^= _rng << 13;
    _rng ^= _rng >> 17;
    _rng ^= _rng << 5;
    // The top 24 bits fit a float exactly, so the result can reach 0 but never 1.
    return static_cast<float>(_rng >> 8) / static_cast<float>(1u << 24);
}

void ParticleEffect::emit(int count) {
    const Transform& t = transform();
    const glm::vec3 origin = t.position();
    const glm::quat rotation = t.rotation();
    const float spread = glm::radians(std::clamp(settings.spreadAngle, 0.0f, 180.0f));
    for (int i = 0; i < count && _count < capacity(); ++i) {
        // Uniform over the spherical cap of the cone.
        const float cosTheta = 1.0f - random01() * (1.0f - std::cos(spread));
        const float sinTheta = std::sqrt(std::max(0.0f, 1.0f - cosTheta * cosTheta));
        const float phi = 2.0f * std::numbers::pi_v<float> * random01();
        const glm::vec3 local{sinTheta * std::cos(phi), cosTheta, sinTheta * std::sin(phi)};
        Particle& p = _pool[static_cast<std::size_t>(_count++)];
        p.position = origin;
        p.velocity = rotation * local * settings.startSpeed;
        p.color = settings.startColor;
        p.size = settings.startSize;
        p.age = 0.0f;
        // Keeps the division of age by lifetime in simulate() defined.
        p.lifetime = settings.lifetime > 0.0f ? settings.lifetime : 0.001f;
    }
}

void ParticleEffect::simulate(float seconds) {
    if (seconds <= 0.0f) return;
    for (int i = 0; i < _count;) {
        Particle& p = _pool[static_cast<std::size_t>(i)];
        p.age += seconds;
        if (p.age >= p.lifetime) {
            // The index stays put, so the particle swapped in gets its own step in this same pass.
            p = _pool[static_cast<std::size_t>(--_count)];  // swap the last live one in
            continue;
        }
        p.velocity += settings.gravity * seconds;
        p.position += p.velocity * seconds;
        p.color = glm::mix(settings.startColor, settings.endColor, p.age / p.lifetime);
        ++i;
    }
    if (!_playing) return;
    _elapsed += seconds;
    // Carries fractions over between steps: at 20 per second and steps of 0.016 s the debt grows
    // by 0.32, so the fourth step emits one particle and keeps 0.28.
    _emitDebt += settings.emissionRate * seconds;
    const int due = static_cast<int>(_emitDebt);
    _emitDebt -= static_cast<float>(due);
    emit(due);
    if (_elapsed >= settings.duration) {
        if (settings.looping) {
            // Keeps the overshoot, so 1.02 s of a 1 s cycle continues at 0.02. The lower bound
            // avoids a remainder by zero.
            _elapsed = std::fmod(_elapsed, std::max(settings.duration, 1e-3f));
        } else {
            _playing = false;
        }
    }
}

void ParticleEffect::update() { simulate(Time::deltaTime()); }

}  // namespace platform
