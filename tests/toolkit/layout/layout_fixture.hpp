#pragma once
// Shared by the layout tests: an engine whose screen is set first, a screen-overlay canvas,
// and the shipped content (assets/) loaded.

#include <gtest/gtest.h>

#include "platform/app/screen.hpp"
#include "platform/assets/resources.hpp"
#include "platform/engine/engine.hpp"
#include "platform/scene/scene_object.hpp"
#include "platform/ui/canvas.hpp"
#include "toolkit/layout/ui_resources.hpp"

namespace toolkit::testing {

struct ScreenSize {
    int width;
    int height;
};

inline constexpr ScreenSize kPhone{1080, 1920};
inline constexpr ScreenSize kRound{1000, 2000};

class LayoutFixture : public ::testing::TestWithParam<ScreenSize> {
protected:
    explicit LayoutFixture(ScreenSize screen = {0, 0}) {
        const ScreenSize size = screen.width > 0 ? screen : GetParam();
        platform::Screen::setSize(size.width, size.height);
        W = static_cast<float>(size.width);
        H = static_cast<float>(size.height);
        platform::Resources::setAssetsDirectory(SKYDIVE_SOURCE_DIR "/assets");
        canvas.addComponent<platform::Canvas>();
        UIResources::loadResources();
    }

    platform::Engine engine;
    platform::SceneObject& canvas = platform::SceneObject::create("canvas");
    float W = 0.0f;
    float H = 0.0f;
};

}  // namespace toolkit::testing
