/*
 * Drives a particle effect through engine frames and direct simulate calls and checks its particle
 * counts, positions and colours. The fixture builds a short one-shot effect with a pool of 16, so
 * bursts, emission, the pool limit and expiry can all be worked out by hand. Frames last 0.1 s
 * there. The last test uses its own engine and default settings to check starting on activation.
 */
#include "platform/render/particle_effect.hpp"

#include <gtest/gtest.h>

#include "platform/engine/engine.hpp"
#include "platform/scene/scene_object.hpp"

using namespace platform;

namespace {

ParticleSettings confetti() {
    ParticleSettings s;
    s.burstCount = 10;
    s.emissionRate = 40.0f;  // 4 per 0.1 s frame
    s.lifetime = 0.5f;
    s.duration = 0.25f;
    s.looping = false;
    s.playOnAwake = false;
    return s;
}

class ParticleFixture : public ::testing::Test {
protected:
    // Members are built in declaration order, so the engine must stay above the object and effect
    // that are created after it.
    Engine engine{[] {
        EngineConfig c;
        c.frameDelta = 0.1f;
        return c;
    }()};
    SceneObject& obj = SceneObject::create("confetti");
    ParticleEffect& fx = obj.addComponent<ParticleEffect>(confetti(), 16);
};

}  // namespace

TEST_F(ParticleFixture, PlayBurstsEmitsAndStopsAtTheEndOfItsDuration) {
    EXPECT_FALSE(fx.isPlaying());
    EXPECT_EQ(fx.particleCount(), 0);
    obj.transform().setPosition({0, 10, 0});
    fx.play();
    EXPECT_EQ(fx.particleCount(), 10);
    for (int i = 0; i < fx.particleCount(); ++i) EXPECT_EQ(fx.particles()[i].position, glm::vec3(0, 10, 0));
    engine.step();
    // The burst of 10 plus 40 per second over 0.1 s gives 14.
    EXPECT_EQ(fx.particleCount(), 14);
    engine.step();
    // Another 4 would make 18.
    EXPECT_EQ(fx.particleCount(), 16);  // the pool is the limit
    EXPECT_EQ(fx.capacity(), 16);
    engine.step();
    EXPECT_FALSE(fx.isPlaying());  // 0.25 s of emission
    EXPECT_TRUE(fx.isAlive());
    // Emission is over by 0.3 s and a particle lives 0.5 s, so all have expired by 0.9 s.
    engine.stepFrames(6);
    EXPECT_EQ(fx.particleCount(), 0);
    EXPECT_FALSE(fx.isAlive());
}

TEST_F(ParticleFixture, ParticlesFlyUpTheConeAndFadeOut) {
    fx.settings.gravity = {0, 0, 0};
    fx.settings.spreadAngle = 0.0f;
    fx.play();
    fx.simulate(0.25f);
    const Particle& p = fx.particles()[0];
    EXPECT_NEAR(p.position.y, fx.settings.startSpeed * 0.25f, 1e-4f);
    EXPECT_NEAR(p.position.x, 0.0f, 1e-4f);
    EXPECT_NEAR(p.color.w, 0.5f, 1e-4f);  // half its life: halfway to the end colour
}

TEST_F(ParticleFixture, StopClearShowAndHide) {
    fx.play();
    fx.stop();
    EXPECT_FALSE(fx.isPlaying());
    EXPECT_EQ(fx.particleCount(), 10);  // live ones finish their lives
    fx.stop(true);
    EXPECT_EQ(fx.particleCount(), 0);
    fx.hide();
    EXPECT_FALSE(obj.activeSelf());
    fx.show();
    // The settings turn playOnAwake off, so the new burst comes from show itself.
    EXPECT_TRUE(obj.activeSelf());
    EXPECT_TRUE(fx.isPlaying());
    EXPECT_EQ(fx.particleCount(), 10);
}

TEST_F(ParticleFixture, TheSameSeedGivesTheSameParticles) {
    auto& other = SceneObject::create("twin").addComponent<ParticleEffect>(confetti(), 16);
    fx.play();
    other.play();
    fx.simulate(0.2f);
    other.simulate(0.2f);
    // This must be fatal: the loop below indexes both pools by the first count.
    ASSERT_EQ(fx.particleCount(), other.particleCount());
    for (int i = 0; i < fx.particleCount(); ++i)
        EXPECT_EQ(fx.particles()[i].position, other.particles()[i].position);
}

TEST(ParticleEffect, PlayOnAwakeStartsWithTheObject) {
    Engine engine;
    auto& obj = SceneObject::create("fx");
    obj.setActive(false);
    ParticleSettings s;
    s.burstCount = 3;
    auto& fx = obj.addComponent<ParticleEffect>(s);
    EXPECT_FALSE(fx.isPlaying());
    fx.show();  // wakes it: played once, not twice
    EXPECT_TRUE(fx.isPlaying());
    // A second play would have added another burst and made 6.
    EXPECT_EQ(fx.particleCount(), 3);
}
