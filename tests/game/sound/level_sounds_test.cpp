// A level's sounds, recorded by the engine's silent audio device: each one in
// the very frame of what it tells, the wind while falling, nothing with sound off.
#include "game/sound/level_sounds.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "game/autopilot.hpp"
#include "game/level_flow.hpp"
#include "game/player_controller.hpp"
#include "game/scenes/game_scenes.hpp"
#include "game/scenes/level_scene.hpp"
#include "game/sound/game_sounds.hpp"
#include "platform/assets/audio_device.hpp"
#include "platform/assets/resources.hpp"
#include "platform/prefs/prefs.hpp"
#include "tests/game/game_test_support.hpp"
#include "tests/support/temp_dir.hpp"

namespace {

using platform::AudioDevice;
using platform::SceneObject;

// Equality covers the frame as well as the clip, so a sound that comes one frame late is a
// mismatch.
struct Heard {
    long frame;
    std::string clip;
    bool operator==(const Heard&) const = default;
};

// GoogleTest finds this by its name and argument type, and failures then read like thud@812.
void PrintTo(const Heard& h, std::ostream* out) { *out << h.clip << "@" << h.frame; }

// Two records of the same level, built independently and then compared. The wind flags start true
// and are only ever cleared, so a single wrong frame is enough to fail.
struct LevelRun {
    std::vector<Heard> expected;  // from what the skydiver did
    std::vector<Heard> played;    // from the device
    bool windWhileFalling = true;
    bool windQuietAfter = true;
};

class LevelSoundsTest : public game_test::GameTest {
protected:
    // Plays level `scene` to its end, by the autopilot or left alone.
    LevelRun play(int scene, bool autopilot, bool soundOn) {
        // Each call starts its own engine, which lets one test play several levels without
        // carrying anything over.
        startEngine();
        skydive::registerGameScenes(*engine, {});
        platform::Prefs::setInt(skydive::kCurrentLevelKey, scene);
        // Chosen before the level loads, so the setting holds from the first frame.
        skydive::GameSounds::setEnabled(soundOn);
        engine->loadFirstScene(scene);
        skydive::Autopilot pilot;
        LevelRun run;
        const auto* diver =
            SceneObject::find(skydive::kSkydiverName)->getComponent<skydive::PlayerController>();
        const auto* sounds = SceneObject::find(skydive::kLevelName)->getComponent<skydive::LevelSounds>();
        std::int32_t counter = 0;
        bool ground = false;
        bool outcome = false;
        std::size_t seen = 0;
        // The level is over when another load completes, which covers a replay of the same scene
        // as well as the next level.
        const int loads = engine->scenes().loadsCompleted();
        for (long frame = 1; frame < 60 * 60 && engine->scenes().loadsCompleted() == loads; ++frame) {
            if (autopilot) pilot.beforeFrame();
            step();
            // After a load, diver and sounds point into the scene that has gone, so the loop must
            // be left before either is read again.
            if (engine->scenes().loadsCompleted() != loads) break;
            // With sound off nothing is added, and the expected list stays empty.
            auto expect = [&](const char* clip) {
                if (soundOn) run.expected.push_back({frame, clip});
            };
            // A sound is expected from the change since the last frame: 2 to 3 is a pickup, 3 to 2
            // a hit. The checks from here on also fix the order expected within one frame, since
            // the lists are compared in order.
            if (diver->counter > counter) expect("pickup");
            if (diver->counter < counter) expect("thud");
            counter = diver->counter;
            // Only the first frame on which the fall is over counts, not every frame after it.
            if (diver->isGround && !ground) expect("whoosh");
            ground = diver->isGround;
            const bool pad = diver->Anoktasi || diver->Bnoktasi || diver->Cnoktasi || diver->Dnoktasi;
            // The outcome flag lets a level have one ending only. Since ground was updated just
            // above, a miss can fall in the same frame as the whoosh and is then expected right
            // after it.
            if (!outcome && skydive::levelRecord().completed == 1) {
                outcome = true;
                expect("chime");
            } else if (!outcome && ground && !pad) {
                outcome = true;
                expect("miss");
            }
            const auto& history = AudioDevice::current().history();
            // The history only grows, so seen marks how far it has been read, and whatever is new
            // was started in this frame. The wind is left out here because it is judged by being
            // audible, not by when it starts.
            for (; seen < history.size(); ++seen) {
                if (history[seen].clip != "wind") run.played.push_back({frame, history[seen].clip});
            }
            // Playing at volume 0 does not count as audible.
            const bool windAudible = AudioDevice::current().isPlaying(sounds->wind()) &&
                                     AudioDevice::current().volume(sounds->wind()) > 0.0f;
            // Works both ways: with sound on the wind must be heard in every falling frame, and
            // with sound off in none.
            if (!ground && windAudible != soundOn) run.windWhileFalling = false;
            if (ground && windAudible) run.windQuietAfter = false;
        }
        return run;
    }
};

TEST_F(LevelSoundsTest, EachSoundPlaysInTheFrameOfWhatItTells) {
    struct Case {
        const char* name;
        int scene;
        bool autopilot;
    };
    // The autopilot collects and lands; left alone the second level's drones hit and the landing is missed.
    const Case cases[] = {{"autopilot", 1, true}, {"left alone", 2, false}};
    // Collected over both runs, because neither is expected to produce all five clips by itself.
    std::vector<std::string> kinds;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const LevelRun run = play(c.scene, c.autopilot, true);
        EXPECT_EQ(run.played, run.expected);
        EXPECT_TRUE(run.windWhileFalling) << "the wind is heard all through the fall";
        EXPECT_TRUE(run.windQuietAfter) << "and not under the parachute";
        for (const Heard& h : run.played) kinds.push_back(h.clip);
    }
    for (const char* clip : {"pickup", "thud", "whoosh", "chime", "miss"}) {
        // Keeps the comparison above from passing merely because some event never happened in
        // either run.
        EXPECT_NE(std::find(kinds.begin(), kinds.end(), clip), kinds.end()) << clip << " was never heard";
    }
}

TEST_F(LevelSoundsTest, WithSoundOffNothingIsHeard) {
    const LevelRun run = play(1, true, false);
    EXPECT_TRUE(run.played.empty()) << ::testing::PrintToString(run.played);
    // With sound off, this flag stays true only if the wind was never audible while falling.
    EXPECT_TRUE(run.windWhileFalling) << "the wind is silent all through the fall";
}

TEST_F(LevelSoundsTest, TheWindIsSilentWhileTheGameIsPaused) {
    startEngine();
    skydive::registerGameScenes(*engine, {});
    platform::Prefs::setInt(skydive::kCurrentLevelKey, 1);
    engine->loadFirstScene(1);
    step(30);
    const auto* sounds = SceneObject::find(skydive::kLevelName)->getComponent<skydive::LevelSounds>();
    EXPECT_GT(AudioDevice::current().volume(sounds->wind()), 0.0f);
    engine->sendPause(true);
    // The volume is read after a frame has run in the new state, here and again after the resume.
    step();
    EXPECT_EQ(AudioDevice::current().volume(sounds->wind()), 0.0f);
    engine->sendPause(false);
    step();
    EXPECT_GT(AudioDevice::current().volume(sounds->wind()), 0.0f) << "a scripted run resumes at once";
}

// Sounds missing from an install (a damaged copy) leave the game silent, each
// reported once however many levels play, and the play goes on.
TEST_F(LevelSoundsTest, MissingSoundsAreReportedOnceAndTheLevelsPlayOn) {
    startEngine();
    testsupport::TempDir assets;
    const std::filesystem::path shipped = platform::Resources::assetsDirectory();
    // Fonts and textures are copied whole, so that the sounds are the only thing wrong with this
    // install.
    for (const char* folder : {"fonts", "textures"})
        std::filesystem::copy(shipped / folder, assets.path() / folder,
                              std::filesystem::copy_options::recursive);
    std::filesystem::create_directories(assets.path() / "sounds");
    // One file is there but cannot be read as a sound, while the others do not exist; the two
    // cases are reported differently.
    assets.write("sounds/pickup.wav", "not a sound");
    // Set before the scenes are registered and loaded, so that the level looks for its sounds in
    // the damaged copy.
    platform::Resources::setAssetsDirectory(assets.path().string());
    skydive::registerGameScenes(*engine, {});
    platform::Prefs::setInt(skydive::kCurrentLevelKey, 1);
    engine->loadFirstScene(1);
    skydive::Autopilot pilot;
    ASSERT_TRUE(stepUntil(
        [&] {
            // The condition doubles as the place where the autopilot gets its turn on each frame.
            pilot.beforeFrame();
            // Scene 2 follows only from winning level 1, since a miss would load scene 1 again.
            return engine->scenes().activeSceneIndex() == 2;
        },
        60 * 60))
        << "the first level was won and the second one loaded";
    // A second of the next level gives it the chance to report the same sounds again, which the
    // count below would show.
    step(60);
    EXPECT_TRUE(AudioDevice::current().history().empty());
    // The broken file by its path, the missing ones by their names.
    const std::pair<const char*, std::string> reports[] = {
        {"pickup", "pickup.wav"}, {"thud", "\"thud\""}, {"wind", "\"wind\""}, {"chime", "\"chime\""}};
    for (const auto& [clip, mention] : reports) {
        std::size_t lines = 0;
        // The comparison adds 1 for each error line that mentions the sound.
        for (const std::string& line : errors()) lines += line.find(mention) != std::string::npos;
        // Zero would mean that the fault went unreported, two that each level reported it anew.
        EXPECT_EQ(lines, 1u) << clip << ": " << ::testing::PrintToString(errors());
    }
}

}  // namespace
