/*
 * Checks how sprites, fonts and audio clips are loaded by folder and name, against the asset tree
 * under the source directory and against a temporary tree with damaged content. The fixture points
 * its engine at the shipped assets before each test body runs. Failed lookups give an empty list
 * or a null pointer and log an error, which a ConsoleCapture made beforehand picks up.
 */
#include "platform/assets/resources.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "platform/core/console.hpp"
#include "platform/engine/engine.hpp"

using namespace platform;

namespace {

template <class T>
std::vector<std::string> names(const std::vector<std::shared_ptr<T>>& assets) {
    std::vector<std::string> out;
    for (const auto& a : assets) out.push_back(a->name);
    return out;
}

// Font and AudioClip give their name through a call, not a data member, so they need overloads of
// their own; a non-template overload wins over the template on an equal match.
std::vector<std::string> names(const std::vector<std::shared_ptr<Font>>& assets) {
    std::vector<std::string> out;
    for (const auto& a : assets) out.push_back(a->name());
    return out;
}

std::vector<std::string> names(const std::vector<std::shared_ptr<AudioClip>>& assets) {
    std::vector<std::string> out;
    for (const auto& a : assets) out.push_back(a->name());
    return out;
}

class ResourcesFixture : public ::testing::Test {
protected:
    // Runs after the engine member is built, so the directory is set on this test's engine.
    void SetUp() override { Resources::setAssetsDirectory(SKYDIVE_SOURCE_DIR "/assets"); }
    Engine engine;
};

}  // namespace

TEST_F(ResourcesFixture, ShippedFoldersLoadByName) {
    const auto sprites = Resources::loadAll<Sprite>("textures");
    EXPECT_EQ(names(sprites),
              (std::vector<std::string>{"button", "circle", "panel", "panel_l", "panel_r", "star"}));
    const auto& button = *sprites.front();
    EXPECT_EQ(button.pixelSize(), glm::vec2(96, 32));
    // 96 / 32 = 3, width over height.
    EXPECT_FLOAT_EQ(button.aspect(), 3.0f);
    ASSERT_NE(button.texture, nullptr);
    EXPECT_EQ(button.texture->pixel(0, 0).w, 0);      // a rounded corner is see-through
    EXPECT_EQ(button.texture->pixel(48, 16).w, 255);  // the middle is not
    EXPECT_FLOAT_EQ(Resources::load<Sprite>("textures", "panel_l")->aspect(), 0.5f);

    const auto fonts = Resources::loadAll<Font>("fonts");
    // The order is that of the bare names: sorting whole file names would put the bold font first,
    // since '-' comes before '.'.
    EXPECT_EQ(names(fonts), (std::vector<std::string>{"DejaVuSans", "DejaVuSans-Bold"}));
    EXPECT_GT(fonts.front()->measure("Skydive", 20).x, 0);

    const auto sounds = Resources::loadAll<AudioClip>("sounds");
    EXPECT_EQ(names(sounds),
              (std::vector<std::string>{"chime", "click", "miss", "pickup", "thud", "whoosh", "wind"}));
    for (const auto& clip : sounds) EXPECT_TRUE(clip->loadAudioData());
    // Converted to the mixer's rate, same length.
    EXPECT_NEAR(Resources::load<AudioClip>("sounds", "click")->length(), 0.05, 0.001);
    EXPECT_NEAR(Resources::load<AudioClip>("sounds", "whoosh")->length(), 0.5, 0.001);
    EXPECT_NEAR(Resources::load<AudioClip>("sounds", "wind")->length(), 2.0, 0.001);
}

TEST_F(ResourcesFixture, MissingFolderOrNameIsAnErrorAndEmpty) {
    ConsoleCapture capture;
    EXPECT_TRUE(Resources::loadAll<Sprite>("backgrounds").empty());
    EXPECT_TRUE(capture.contains(LogChannel::Error, "/assets/backgrounds\" not found"));
    EXPECT_EQ(Resources::load<AudioClip>("sounds", "Click"), nullptr);  // names are case-sensitive
    EXPECT_TRUE(capture.contains(LogChannel::Error, "no \"Click\" in \"sounds\""));
    // This path leads to a real folder, so the empty list shows that the name itself is refused.
    EXPECT_TRUE(Resources::loadAll<Font>("../assets/fonts").empty());
    EXPECT_TRUE(capture.contains(LogChannel::Error, "\"../assets/fonts\" is not a resource folder name"));
    // Appending an absolute path with std::filesystem replaces the base, so such a name would
    // leave the assets directory.
    EXPECT_TRUE(Resources::loadAll<Font>("/usr/share/fonts").empty());
}

TEST_F(ResourcesFixture, BrokenFilesAreLeftOutAndTheRestLoads) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::path(::testing::TempDir()) / "resources_test_assets";
    // Leftovers of an earlier run would make copy_file throw and could alter the list.
    fs::remove_all(dir);
    fs::create_directories(dir / "textures");
    fs::copy_file(SKYDIVE_SOURCE_DIR "/assets/textures/star.bmp", dir / "textures" / "star.bmp");
    // The temporary stream closes at the end of the statement, so the bytes are written out before
    // the load.
    std::ofstream(dir / "textures" / "broken.bmp") << "not a bitmap";
    std::ofstream(dir / "textures" / "notes.txt") << "ignored";
    Resources::setAssetsDirectory(dir.string());
    ConsoleCapture capture;
    EXPECT_EQ(names(Resources::loadAll<Sprite>("textures")), std::vector<std::string>{"star"});
    EXPECT_TRUE(capture.contains(LogChannel::Error, "broken.bmp"));
    EXPECT_FALSE(capture.contains("notes.txt"));
    fs::remove_all(dir);
}

// Uses no fixture, because SetUp would replace the default directory that is being checked.
TEST(Resources, DirectoryIsPerEngineAndDefaultsToTheShippedOne) {
    std::string def;
    {
        Engine engine;
        def = Resources::assetsDirectory();
        Resources::setAssetsDirectory("/somewhere/else");
        EXPECT_EQ(Resources::assetsDirectory(), "/somewhere/else");
    }
    Engine engine;
    EXPECT_EQ(Resources::assetsDirectory(), def);
    EXPECT_TRUE(std::filesystem::is_directory(std::filesystem::path(def) / "textures")) << def;
}
