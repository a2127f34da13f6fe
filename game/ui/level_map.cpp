/*
 * Builds a canvas with two hidden panels, one for the stars just earned and one for the level map,
 * and reveals them in turn once the level is completed. The component learns of the landing by
 * watching the completed count in the level record move away from its value at start. It then does
 * all its work in a single frame: it records the stars, fills every text, shows the stars and
 * starts the timer that later swaps the panels.
 */
#include "game/ui/level_map.hpp"

#include <algorithm>

#include "game/level_flow.hpp"
#include "game/player_controller.hpp"
#include "game/progress/level_progress.hpp"
#include "game/ui/menu_kit.hpp"
#include "platform/scene/scene_object.hpp"
#include "platform/ui/canvas.hpp"
#include "platform/ui/text.hpp"
#include "toolkit/timer/timer.hpp"

namespace skydive {

// Tests the flags from D down to A, so the highest pad wins when several are set: with B and D
// both set the result is D. With no flag set it is None.
LandingPoint reachedPad(const PlayerController& player) {
    if (player.Dnoktasi) return LandingPoint::D;
    if (player.Cnoktasi) return LandingPoint::C;
    if (player.Bnoktasi) return LandingPoint::B;
    if (player.Anoktasi) return LandingPoint::A;
    return LandingPoint::None;
}

LevelMap& LevelMap::build(PlayerController& player, int number, std::string nextPlace) {
    platform::SceneObject& canvas = platform::SceneObject::create("MapCanvas");
    canvas.addComponent<platform::Canvas>().sortingOrder = 15;  // over the HUD, under the pause screen
    auto& layout = canvas.addComponent<ScreenLayout>();
    auto& map = canvas.addComponent<LevelMap>();
    map.player = &player;
    map.number = number;
    map.nextPlace = std::move(nextPlace);

    platform::SceneObject& stars = menuPanel("StarsPanel", canvas, layout, {200, 740, 600, 110});
    map.starsLine = &menuText("Stars", stars, layout, {200, 740, 600, 110, 70}, "", kStarGold);
    stars.setActive(false);
    map.starsPanel = &stars;

    // Below the landing, which stays in view above it.
    platform::SceneObject& panel = menuPanel("MapPanel", canvas, layout, {100, 715, 800, 275});
    menuText("MapTitle", panel, layout, {120, 722, 760, 50, 34}, "Your levels");
    for (int i = 0; i < kRows; ++i) {
        const float top = 774.0f + 42.0f * static_cast<float>(i);
        map.rows[static_cast<std::size_t>(i)] =
            &menuText("MapRow", panel, layout, {140, top, 720, 40, 30}, "");
    }
    map.nextText = &menuText("MapNext", panel, layout, {120, 906, 760, 64, 34}, "", kStarGold);
    panel.setActive(false);
    map.mapPanel = &panel;
    return map;
}

// The count is compared with its value at the level's start, because it may already be above zero
// from earlier levels.
void LevelMap::start() { _completedAtStart = levelRecord().completed; }

void LevelMap::update() {
    const PlayerController* diver = player.get();
    if (_shown || !diver || levelRecord().completed == _completedAtStart) return;
    // The completed count stays changed on the following frames, so this flag is what keeps the
    // stars from being recorded, and the timer from being started, again.
    _shown = true;
    const int stars = starsFor(reachedPad(*diver));
    // Must come before the rows are filled: the current level's row reads bestStars, which should
    // already include this result.
    recordStars(number, stars);
    if (platform::Text* t = starsLine.get()) t->text = starsText(stars);
    if (platform::SceneObject* p = starsPanel.get()) p->setActive(true);
    // The map's texts are made now, with the landing's other work; showing them later makes nothing.
    const int first = std::max(1, number - kRows + 1);
    // The rows end at the current level: number 6 lists levels 3 to 6. Number 2 starts at 1 and
    // leaves the last two rows empty, which also clears any old text.
    for (int i = 0; i < kRows; ++i) {
        platform::Text* row = rows[static_cast<std::size_t>(i)].get();
        if (!row) continue;
        const int n = first + i;
        row->text = n <= number ? "Level " + std::to_string(n) + "   " + starsText(bestStars(n)) : "";
    }
    if (platform::Text* t = nextText.get()) t->text = "Next: " + levelTitle(number + 1, nextPlace);
    // The callback holds a plain pointer to this component, so the timer must not fire after the
    // component is gone; it is started on the component's own object.
    toolkit::Timer::startTimer(sceneObject(), kMapAfter, 0.0f, [this] { showMap(); });
}

void LevelMap::showMap() {
    if (platform::SceneObject* p = starsPanel.get()) p->setActive(false);
    if (platform::SceneObject* p = mapPanel.get()) p->setActive(true);
}

}  // namespace skydive
