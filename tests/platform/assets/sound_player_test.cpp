/*
 * Tests SoundPlayer together with the AudioDevice it plays through. Most of the work runs on the
 * null device, which makes no sound but advances its voices as the engine steps, so play times can
 * be predicted from the frame count. The device's history tells how each sound ended and how long
 * it ran. The last test opens SDL's dummy driver instead.
 */
#include "platform/assets/sound_player.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/core/console.hpp"
#include "platform/engine/engine.hpp"
#include "platform/scene/scene_object.hpp"
#include "platform/time/time.hpp"

using namespace platform;

namespace {

std::shared_ptr<AudioClip> tone(const char* name, double seconds) {
    // Half a second gives 0.5 * 22050 = 11025 samples. The cast drops any fraction, so 0.05 s
    // gives 1102 rather than 1102.5.
    std::vector<std::int16_t> samples(static_cast<std::size_t>(seconds * 22050), 1000);
    return AudioClip::fromSamples(name, 22050, 1, samples);
}

class SoundFixture : public ::testing::Test {
protected:
    // Declared before the player because members are built in declaration order, and the scene
    // object is created with this engine current. With 0.1 s per frame, stepFrames(3) means 0.3 s
    // of sound.
    Engine engine{[] {
        EngineConfig c;
        c.frameDelta = 0.1f;
        return c;
    }()};
    SoundPlayer& player = SceneObject::create("speaker").addComponent<SoundPlayer>(tone("whoosh", 0.5), 0.8f);
};

}  // namespace

TEST_F(SoundFixture, NullDeviceTracksWhatPlaysAndForHowLong) {
    AudioDevice& device = AudioDevice::current();
    EXPECT_EQ(device.backendName(), "null");
    EXPECT_FALSE(player.isPlaying());
    player.play();
    EXPECT_TRUE(player.isPlaying());
    EXPECT_TRUE(device.isClipPlaying("whoosh"));
    engine.stepFrames(3);
    EXPECT_NEAR(player.time(), 0.3, 1e-3);
    ASSERT_EQ(device.history().size(), 1u);
    EXPECT_NEAR(device.history()[0].playedSeconds, 0.3, 1e-3);
    // Six frames make 0.6 s, which is past the end of the 0.5 s clip, so the sound must have
    // finished by itself.
    engine.stepFrames(3);
    EXPECT_FALSE(player.isPlaying());
    EXPECT_TRUE(device.history()[0].finished);
    EXPECT_NEAR(device.history()[0].playedSeconds, 0.5, 1e-3);  // no more than the clip
    EXPECT_EQ(device.playingCount(), 0);
}

TEST_F(SoundFixture, LoopsStopsAndRealTime) {
    player.setLoop(true);
    player.play();
    Time::setTimeScale(0.0f);  // sound does not pause with game time
    engine.stepFrames(8);
    EXPECT_TRUE(player.isPlaying());
    EXPECT_NEAR(player.time(), 0.3, 1e-3);  // 0.8 s into a 0.5 s loop
    player.stop();
    EXPECT_FALSE(player.isPlaying());
    EXPECT_TRUE(AudioDevice::current().history().back().stopped);
    // The history keeps the total time played across loops, 0.8 s, while time() above gave the
    // position inside the clip, 0.3 s.
    EXPECT_NEAR(AudioDevice::current().history().back().playedSeconds, 0.8, 1e-3);
}

TEST_F(SoundFixture, PlayRestartsAndDestructionStops) {
    player.play();
    engine.stepFrames(2);
    player.play();
    EXPECT_EQ(player.time(), 0.0);
    // A count of 1 shows that the second play replaced the first voice instead of adding one.
    // playOneShot below does add a voice beside it.
    EXPECT_EQ(AudioDevice::current().playingCount(), 1);
    player.playOneShot(tone("click", 0.05));
    EXPECT_EQ(AudioDevice::current().playingCount(), 2);
    SceneObject::destroy(player.sceneObject());
    engine.step();
    // The device is asked rather than the player, because the component goes away with its scene
    // object.
    EXPECT_FALSE(AudioDevice::current().isClipPlaying("whoosh"));
}

TEST_F(SoundFixture, NothingToPlayOrNoVoiceLeftIsAnError) {
    ConsoleCapture capture;
    auto& silent = SceneObject::create("silent").addComponent<SoundPlayer>();
    silent.play();
    EXPECT_TRUE(capture.contains(LogChannel::Error, "SoundPlayer on \"silent\": no clip to play"));
    auto clip = tone("hum", 1.0);
    // Looping keeps every voice busy, so the next play finds none free and returns 0, the value
    // that stands for no voice.
    for (int i = 0; i < AudioDevice::kVoices; ++i) AudioDevice::current().play(clip, 1.0f, true);
    EXPECT_EQ(AudioDevice::current().play(clip, 1.0f, false), 0u);
    EXPECT_TRUE(capture.contains(LogChannel::Error, "voices are busy"));
    // The expected size is the smaller of 32 and kHistory; a limit of 16 would give 16.
    EXPECT_EQ(AudioDevice::current().history().size(),
              AudioDevice::kHistory > 32 ? 32u : AudioDevice::kHistory);
}

TEST(SoundDevice, SdlDummyDriverPlaysWithoutSoundHardware) {
    // Must come before openSdl, since SDL reads this variable when it picks its audio driver.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    Engine engine;
    AudioDevice& device = AudioDevice::current();
    ASSERT_TRUE(device.openSdl());
    EXPECT_EQ(device.backendName(), "sdl:dummy");
    const VoiceId id = device.play(tone("chime", 1.0), 1.0f, false);
    engine.step();
    EXPECT_TRUE(device.isPlaying(id));
    EXPECT_GT(device.position(id), 0.0);  // mixed into the device's queue
    device.stop(id);
    EXPECT_FALSE(device.isPlaying(id));
}
