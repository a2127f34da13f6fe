// The contrast measure, and the HUD's colours measured with it: every text
// colour the HUD uses must read at 4.5:1 or better on its panel whatever is
// behind the panel (the panel is not fully opaque).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "game/contrast.hpp"
#include "game/hud.hpp"

namespace {

TEST(Contrast, MeasuresAsTheAccessibilityRatioDoes) {
    struct Case {
        glm::vec3 a, b;
        float ratio;
    };
    const Case cases[] = {
        {{0, 0, 0}, {1, 1, 1}, 21.0f},
        {{1, 1, 1}, {0, 0, 0}, 21.0f},  // order does not matter
        {{0.5f, 0.5f, 0.5f}, {0.5f, 0.5f, 0.5f}, 1.0f},
        {{1, 0, 0}, {1, 1, 1}, 3.998f},                   // pure red on white
        {{0.4627f, 0.4627f, 0.4627f}, {1, 1, 1}, 4.54f},  // #767676, the lightest grey that passes
    };
    for (const Case& c : cases) EXPECT_NEAR(skydive::contrastRatio(c.a, c.b), c.ratio, 0.01f);
    EXPECT_NEAR(skydive::relativeLuminance({1, 1, 1}), 1.0f, 1e-5f);
    const glm::vec3 half = skydive::over({1, 1, 1, 0.25f}, {0, 0, 0});
    EXPECT_NEAR(half.x, 0.25f, 1e-6f);
}

TEST(Contrast, EveryHudTextReadsOnItsPanelOverAnyBackground) {
    const glm::vec3 backgrounds[] = {{1, 1, 1}, {0, 0, 0}, {0.52f, 0.76f, 0.96f}, {1, 0.2f, 0.1f}};
    std::vector<std::pair<std::string, glm::vec4>> texts = {{"text", skydive::Hud::kTextColor},
                                                            {"+1", skydive::Hud::kPickupColor},
                                                            {"-2", skydive::Hud::kHitColor}};
    for (std::int32_t counter = -6; counter <= 10; ++counter)
        texts.emplace_back(skydive::Hud::countText(counter), skydive::padColor(counter));
    for (const auto& [name, color] : texts) {
        for (glm::vec3 behind : backgrounds) {
            const glm::vec3 panel = skydive::over(skydive::Hud::kPanelColor, behind);
            EXPECT_GE(skydive::contrastRatio(glm::vec3(color), panel), 4.5f)
                << name << " over (" << behind.x << ", " << behind.y << ", " << behind.z << ")";
        }
    }
}

}  // namespace
