/*
 * Checks loading and lookup by name in UIResources, first against the shipped assets folder, then
 * against a temporary one that holds a single texture. The fixture supplies an engine and points
 * Resources at the shipped folder; a test then calls loadResources and queries the static getters.
 * Before that call the getters give null, or 0 for a ratio.
 */
#include "toolkit/layout/ui_resources.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/assets/content_generator.hpp"
#include "platform/assets/resources.hpp"
#include "platform/core/console.hpp"
#include "platform/engine/engine.hpp"
#include "tests/support/temp_dir.hpp"

namespace toolkit {
namespace {

class UIResourcesTest : public ::testing::Test {
protected:
    // Runs before each test body, so a test that redirects the assets directory does not affect
    // the next one.
    void SetUp() override { platform::Resources::setAssetsDirectory(SKYDIVE_SOURCE_DIR "/assets"); }
    platform::Engine engine;
};

TEST_F(UIResourcesTest, NothingIsFoundBeforeLoading) {
    EXPECT_EQ(UIResources::getSprite("button"), nullptr);
    EXPECT_EQ(UIResources::getFont("DejaVuSans"), nullptr);
    EXPECT_EQ(UIResources::getClip("click"), nullptr);
    EXPECT_EQ(UIResources::getSpriteRatio("button"), 0.0f);
    EXPECT_TRUE(UIResources::sprites().empty());
}

TEST_F(UIResourcesTest, TheShippedContentIsFoundByExactName) {
    UIResources::loadResources();
    // This count is fixed and must change when a shipped sprite is added or removed; the sound
    // count follows the generator.
    EXPECT_EQ(UIResources::sprites().size(), 6u);
    EXPECT_EQ(UIResources::sounds().size(), platform::generateSounds().size());
    ASSERT_NE(UIResources::getSprite("button"), nullptr);
    EXPECT_EQ(UIResources::getSprite("button")->name, "button");
    EXPECT_EQ(UIResources::getSprite("Button"), nullptr);  // case counts
    EXPECT_EQ(UIResources::getSprite("butto"), nullptr);
    ASSERT_NE(UIResources::getFont("DejaVuSans"), nullptr);
    EXPECT_EQ(UIResources::getFont("DejaVuSans")->name(), "DejaVuSans");
    ASSERT_NE(UIResources::getClip("chime"), nullptr);
    EXPECT_GT(UIResources::getClip("chime")->length(), 0.0);

    EXPECT_FLOAT_EQ(UIResources::getSpriteRatio("button"), 3.0f);  // 96 x 32
    // The ratio is width over height, so 0.5 means twice as tall as wide.
    EXPECT_FLOAT_EQ(UIResources::getSpriteRatio("panel_l"), 0.5f);
    EXPECT_EQ(UIResources::getSpriteRatio("nothing"), 0.0f);
}

TEST_F(UIResourcesTest, LoadingTwiceKeepsWhatWasLoaded) {
    UIResources::loadResources();
    const auto star = UIResources::getSprite("star");
    const auto click = UIResources::getClip("click");
    UIResources::loadResources();
    // Compares the handles, not the names: a second load must not replace the objects already
    // given out.
    EXPECT_EQ(UIResources::getSprite("star"), star);
    EXPECT_EQ(UIResources::getClip("click"), click);
}

TEST_F(UIResourcesTest, MissingFoldersLeaveTheirArraysEmpty) {
    namespace fs = std::filesystem;
    testsupport::TempDir tmp;
    const fs::path dir = tmp.path();
    fs::create_directory(dir / "textures");
    fs::copy_file(fs::path(SKYDIVE_SOURCE_DIR) / "assets/textures/star.bmp", dir / "textures/star.bmp");
    platform::Resources::setAssetsDirectory(dir.string());

    // Must exist before loadResources runs, or the messages about missing folders would go
    // uncaptured.
    platform::ConsoleCapture console;
    UIResources::loadResources();
    EXPECT_TRUE(console.contains("fonts"));  // the missing folders are reported
    EXPECT_NE(UIResources::getSprite("star"), nullptr);
    EXPECT_EQ(UIResources::getSprite("button"), nullptr);
    EXPECT_EQ(UIResources::getFont("DejaVuSans"), nullptr);
    EXPECT_EQ(UIResources::getClip("click"), nullptr);
    EXPECT_TRUE(UIResources::fonts().empty());
    std::error_code ec;
    // With an error code passed in, a failed removal is not thrown and cannot fail the test.
    fs::remove_all(dir, ec);
}

}  // namespace
}  // namespace toolkit
