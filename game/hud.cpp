/*
 * Builds the level's overlay and then drives it by polling. build() creates the canvas, its panels
 * and the curtain and hands references to them to Hud and HudFeedback; start() notes the level
 * record's counts and lifts the curtain; update() compares the player and those counts with what
 * it last saw. One-way flags let the title, the hint, the outcome message and the closing fade
 * each run once. Pad colours and names both come from landingPointFor(), so the count line and the
 * landing message agree for the same counter.
 */
#include "game/hud.hpp"

#include <algorithm>

#include "game/hud_feedback.hpp"
#include "game/level_flow.hpp"
#include "game/player_controller.hpp"
#include "game/screen_layout.hpp"
#include "platform/input/input.hpp"
#include "platform/scene/scene_object.hpp"
#include "platform/time/time.hpp"
#include "platform/ui/canvas.hpp"
#include "platform/ui/canvas_group.hpp"
#include "platform/ui/image.hpp"
#include "platform/ui/text.hpp"
#include "toolkit/fade/ui_fader.hpp"
#include "toolkit/timer/timer.hpp"

namespace skydive {
namespace {

constexpr glm::vec4 kCurtain{0.04f, 0.06f, 0.1f, 1.0f};
constexpr glm::vec4 kWhite = Hud::kTextColor;
// Zero alpha: the full-screen image exists from the start but shows nothing until its alpha is
// raised.
constexpr glm::vec4 kFlashColor{0.9f, 0.1f, 0.05f, 0.0f};
constexpr float kHintFadeSeconds = 0.3f;

// The panels, in layout units (1000 x 1000, y from the top). The top band
// holds the count, the level's name (and later the landing's message) and the
// pop ups; the bottom one the steering hint.
constexpr LayoutBox kCountBox{120, 54, 760, 62, 32};
constexpr LayoutBox kTitleBox{80, 116, 840, 80, 42};
// Same top and height as the title's box, but wider, from 30 to 970. It also covers kPopBox, which
// is why showMessage() stops the pop ups.
constexpr LayoutBox kMessageBox{30, 116, 940, 80, 36};
constexpr LayoutBox kPopBox{420, 116, 160, 64, 42};
constexpr LayoutBox kHintBox{250, 832, 500, 62, 32};
constexpr float kBandMargin = 8.0f;  // clear space between a band and the skydiver, layout units
constexpr float kTextInset = 24.0f;  // text keeps this far from its panel's sides, layout units

platform::Text& addText(platform::SceneObject& object, const char* text, glm::vec4 color) {
    auto& t = object.addComponent<platform::Text>(text);
    t.color = color;
    t.alignment = platform::TextAnchor::MiddleCenter;
    // One line: a narrow window shrinks a long line to the panel's width instead of wrapping it.
    t.horizontalOverflow = platform::HorizontalWrapMode::Overflow;
    t.resizeTextForBestFit = true;
    t.resizeTextMinSize = 6;
    t.raycastTarget = false;
    return t;
}

platform::SceneObject& panel(const char* name, platform::SceneObject& canvas, ScreenLayout& layout,
                             LayoutBox box) {
    platform::SceneObject& object = layoutElement(name, canvas, layout, box);
    auto& image = object.addComponent<platform::Image>();
    image.color = Hud::kPanelColor;
    image.raycastTarget = false;
    return object;
}

// A text inside its panel, kept off the panel's sides.
platform::Text& panelText(const char* name, platform::SceneObject& panelObject, ScreenLayout& layout,
                          LayoutBox box, const char* text, glm::vec4 color) {
    // The inset comes off both sides: the count's box, 760 wide from 120, leaves a text box 712
    // wide from 144. The box stays in whole-layout units although the text is put under its panel.
    box.left += kTextInset;
    box.width -= 2.0f * kTextInset;
    return addText(layoutElement(name, panelObject, layout, box), text, color);
}

}  // namespace

// Tint of the count line. A counter that earns no landing point gets the colour of the hit pop
// up's text.
glm::vec4 padColor(std::int32_t counter) {
    switch (landingPointFor(counter)) {
    case LandingPoint::A:
        return {0.9f, 0.7f, 0.5f, 1.0f};
    case LandingPoint::B:
        return {0.6f, 0.95f, 0.45f, 1.0f};
    case LandingPoint::C:
        return {0.5f, 0.78f, 1.0f, 1.0f};
    case LandingPoint::D:
        return {1.0f, 0.84f, 0.2f, 1.0f};
    // There is no default label, so a compiler can warn about a LandingPoint left out; None leaves
    // the switch for the return below.
    case LandingPoint::None:
        break;
    }
    return Hud::kHitColor;
}

// Gives the bands as fractions of the layout's height. A box growing by g about its centre reaches
// g / 2 of its height further down: the title ends at 116 + 80 = 196, a pop up at 180 + 32g. With
// the title lowest, the top reserve is (196 + 8) / 1000 = 0.204.
ScreenReserve Hud::screenReserve(bool steerHint) {
    // Panels grow about their centres as they pulse or pop.
    auto bottomOf = [](LayoutBox b, float growth) { return b.top + b.height * (1.0f + growth * 0.5f); };
    const float top = std::max({bottomOf(kCountBox, HudFeedback::kPulseGrowth), bottomOf(kTitleBox, 0.0f),
                                bottomOf(kMessageBox, 0.0f), bottomOf(kPopBox, HudFeedback::kPopGrowth)});
    ScreenReserve reserve;
    reserve.top = (top + kBandMargin) / 1000.0f;
    // The hint starts at 832, so this is (1000 - 832 + 8) / 1000 = 0.176. Without a hint the
    // bottom keeps ScreenReserve's own default.
    if (steerHint) reserve.bottom = (1000.0f - kHintBox.top + kBandMargin) / 1000.0f;
    return reserve;
}

const char* padName(std::int32_t counter) {
    switch (landingPointFor(counter)) {
    case LandingPoint::A:
        return "brown pad";
    case LandingPoint::B:
        return "green pad";
    case LandingPoint::C:
        return "blue pad";
    case LandingPoint::D:
        return "gold stage";
    case LandingPoint::None:
        break;
    }
    return "no pad";
}

std::string Hud::countText(std::int32_t counter) {
    return "Items " + std::to_string(counter) + "  \u2192  " + padName(counter);
}

// The order of creation matters, as later children of the canvas are drawn over earlier ones: the
// flash comes first and the curtain last, so that it covers everything. Put new elements between
// the two. The returned Hud lives on the new canvas object.
Hud& Hud::build(const std::string& levelName, bool steerHint, PlayerController& player) {
    platform::SceneObject& canvas = platform::SceneObject::create("Hud");
    canvas.addComponent<platform::Canvas>().sortingOrder = 10;
    auto& layout = canvas.addComponent<ScreenLayout>();
    auto& hud = canvas.addComponent<Hud>();
    hud.player = &player;

    // A hit's red flash, under the panels.
    platform::SceneObject& flashObject = layoutElement("HitFlash", canvas, layout, {0, 0, 1000, 1000});
    auto& flash = flashObject.addComponent<platform::Image>();
    flash.color = kFlashColor;
    flash.raycastTarget = false;

    platform::SceneObject& countPanel = panel("CountPanel", canvas, layout, kCountBox);
    hud.count = &panelText("Count", countPanel, layout, kCountBox, "", kWhite);

    platform::SceneObject& titlePanel = panel("TitlePanel", canvas, layout, kTitleBox);
    hud.titleGroup = &titlePanel;
    hud.title = &panelText("Title", titlePanel, layout, kTitleBox, levelName.c_str(), kWhite);

    platform::SceneObject& hintPanel = panel("HintPanel", canvas, layout, kHintBox);
    hud.hintGroup = &hintPanel;
    hud.hint = &panelText("Hint", hintPanel, layout, kHintBox, kSteerHint, kWhite);
    // The panel is built either way and only switched off, so update() has to test activeSelf()
    // before fading it.
    hintPanel.setActive(steerHint);

    platform::SceneObject& messagePanel = panel("MessagePanel", canvas, layout, kMessageBox);
    hud.messageGroup = &messagePanel;
    hud.message = &panelText("Message", messagePanel, layout, kMessageBox, "", kWhite);
    messagePanel.setActive(false);

    auto& feedback = canvas.addComponent<HudFeedback>();
    feedback.player = &player;
    feedback.countPanel = &countPanel;
    feedback.flash = &flash;
    platform::SceneObject& plusOne = panel("PickupPop", canvas, layout, kPopBox);
    plusOne.addComponent<platform::CanvasGroup>();
    panelText("PickupPopText", plusOne, layout, kPopBox, kPickupText, Hud::kPickupColor);
    feedback.plusOne = &plusOne;
    platform::SceneObject& minusTwo = panel("HitPop", canvas, layout, kPopBox);
    minusTwo.addComponent<platform::CanvasGroup>();
    panelText("HitPopText", minusTwo, layout, kPopBox, kHitText, Hud::kHitColor);
    feedback.minusTwo = &minusTwo;
    hud.feedback = &feedback;

    platform::SceneObject& curtain = layoutElement("Curtain", canvas, layout, {0, 0, 1000, 1000});
    auto& cover = curtain.addComponent<platform::Image>();
    // Opaque from the first frame, so the scene stays covered until start() fades the curtain out.
    cover.color = kCurtain;
    cover.raycastTarget = false;
    hud.curtain = &curtain;
    return hud;
}

void Hud::start() {
    // Baselines for update(), which reacts to a change from these counts and not to their size, so
    // what earlier levels added sets nothing off.
    _completedAtStart = levelRecord().completed;
    _replayedAtStart = levelRecord().replayed;
    // The level fades in from the last one.
    if (platform::SceneObject* c = curtain.get()) toolkit::UIFader::fadeOut(*c, kFadeSeconds);
}

void Hud::update() {
    _seconds += platform::Time::deltaTime();
    const PlayerController* diver = player.get();
    // Without a player only the clock above runs on; nothing is shown or faded.
    if (!diver) return;

    // Text and colour are set only when the counter changes. The new value is noted even if the
    // text object is gone.
    if (diver->counter != _shownCounter) {
        _shownCounter = diver->counter;
        if (platform::Text* t = count.get()) {
            t->text = countText(_shownCounter);
            t->color = padColor(_shownCounter);
        }
    }
    if (!_titleGone && _seconds >= kTitleSeconds) {
        _titleGone = true;
        if (platform::SceneObject* g = titleGroup.get()) toolkit::UIFader::fadeOut(*g, kFadeSeconds);
    }
    // A press alone is not enough: the button must be held while the pointer moves, so a still tap
    // leaves the hint up.
    const bool dragged =
        platform::Input::getMouseButton(0) && platform::Input::state().mouseDelta() != glm::vec2(0.0f);
    if (!_hintGone && (dragged || diver->isGround)) {  // no steering after the fall either
        _hintGone = true;
        platform::SceneObject* g = hintGroup.get();
        if (g && g->activeSelf()) toolkit::UIFader::fadeOut(*g, kHintFadeSeconds);
    }

    if (!_outcomeShown && diver->isGround) {
        // On the ground with none of the four flags set is a missed landing. With one set,
        // _outcomeShown stays false here, as the landing message waits for the completed count
        // below.
        const bool landing = diver->Anoktasi || diver->Bnoktasi || diver->Cnoktasi || diver->Dnoktasi;
        if (!landing) {
            _outcomeShown = true;
            showMessage(kMissedText);
        }
    }
    // Once a closing fade has begun the rest is skipped, so later frames start neither a second
    // timer nor a second fade. The missed-landing check stands above this and can still run.
    if (_fadingOut) return;
    if (levelRecord().completed != _completedAtStart) {
        // Landed: the next level loads after the dance; the fade ends as it does.
        _fadingOut = true;
        // A missed-landing text already up is kept. Otherwise the present counter names the pad,
        // for point D "Landed on the gold stage!".
        if (!_outcomeShown) showMessage(std::string("Landed on the ") + padName(diver->counter) + "!");
        _outcomeShown = true;
        // The callback holds a copy of the curtain's reference, not the Hud, and looks it up when
        // it fires, so a curtain destroyed in the meantime is skipped.
        toolkit::Timer::startTimer(sceneObject(), PlayerController::kNextLevelDelay - kFadeSeconds, 0.0f,
                                   [c = curtain] {
                                       if (platform::SceneObject* object = c.get())
                                           toolkit::UIFader::fadeIn(*object, kFadeSeconds);
                                   });
    } else if (levelRecord().replayed != _replayedAtStart) {
        _fadingOut = true;  // the same level again in half a second
        // No timer as after a landing: the reload comes too soon for a wait, so the fade starts in
        // this same frame.
        if (platform::SceneObject* c = curtain.get()) toolkit::UIFader::fadeIn(*c, kFadeSeconds);
    }
}

// The text is set before the panel is switched on, so the panel never appears with an empty or
// older message while the text exists.
void Hud::showMessage(const std::string& text) {
    if (HudFeedback* f = feedback.get()) f->stop();  // the message takes the pop ups' place
    if (platform::Text* t = message.get()) t->text = text;
    if (platform::SceneObject* g = messageGroup.get()) g->setActive(true);
}

}  // namespace skydive
