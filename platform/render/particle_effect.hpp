#pragma once
// A particle effect simulated on a fixed pool (no allocation after creation),
// in world space. Particles leave the object's position inside a cone around
// its up axis; the renderer draws particles()[0 .. particleCount()).

#include <cstdint>
#include <vector>

#include <glm/glm.hpp>

#include "platform/render/renderer.hpp"

namespace platform {

struct Particle {
    glm::vec3 position{0.0f};  // world units
    glm::vec3 velocity{0.0f};  // world units per second
    glm::vec4 color{1.0f};
    float size = 0.1f;      // world units
    float age = 0.0f;       // seconds
    float lifetime = 1.0f;  // seconds
};

struct ParticleSettings {
    float duration = 1.0f;  // seconds of emission per cycle
    bool looping = true;
    float emissionRate = 20.0f;  // particles per second while emitting
    int burstCount = 0;          // particles emitted at once on play()
    float lifetime = 1.0f;       // seconds
    float startSpeed = 3.0f;     // world units per second
    float spreadAngle = 25.0f;   // cone half angle around the object's up axis, degrees
    float startSize = 0.1f;      // world units
    glm::vec4 startColor{1.0f};
    glm::vec4 endColor{1.0f, 1.0f, 1.0f, 0.0f};  // colour at the end of a particle's life
    glm::vec3 gravity{0.0f, -2.0f, 0.0f};        // world units per second squared
    bool playOnAwake = true;
    std::uint32_t seed = 0x2545F491u;  // same seed, same particles
};

class ParticleEffect : public Renderer {
public:
    explicit ParticleEffect(int capacity = 128);
    ParticleEffect(ParticleSettings settings, int capacity = 128);

    ParticleSettings settings;

    void play();  // restarts emission (and the burst); live particles stay
    // Stops emitting; live particles finish their lives unless `clear`.
    void stop(bool clear = false);
    void clear();
    // Activates the object and plays / stops, clears and deactivates it.
    void show();
    void hide();

    bool isPlaying() const { return _playing; }
    bool isAlive() const { return _playing || _count > 0; }
    int particleCount() const { return _count; }
    int capacity() const { return static_cast<int>(_pool.size()); }
    const Particle* particles() const { return _pool.data(); }

    // One simulation step; update() runs it with the frame's game time.
    void simulate(float seconds);

protected:
    void awake() override;
    void update() override;

private:
    void emit(int count);
    float random01();

    std::vector<Particle> _pool;  // the live ones first
    int _count = 0;
    bool _playing = false;
    float _elapsed = 0.0f;
    float _emitDebt = 0.0f;
    std::uint32_t _rng;
};

}  // namespace platform
