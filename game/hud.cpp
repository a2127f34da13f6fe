/*
 * Builds a level's canvas in code and then drives it by polling. build creates the panels and
 * hands their references to the Hud; start notes the level record's counts and fades the curtain
 * away; update compares the diver and those counts with what was last seen and changes the texts
 * and fades. Private flags make the title, hint, outcome and closing fade happen once per level.
 */
#include "game/hud.hpp"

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

constexpr glm::vec4 kPanel{0.05f, 0.07f, 0.12f, 0.55f};
constexpr glm::vec4 kCurtain{0.04f, 0.06f, 0.1f, 1.0f};
constexpr glm::vec4 kWhite{1.0f, 1.0f, 1.0f, 1.0f};
constexpr float kHintFadeSeconds = 0.3f;

// The pad colours of the level, lightened to read on the dark panel.
glm::vec4 padColor(std::int32_t counter) {
    // The same landingPointFor call picks the name in padName, which keeps colour and words in
    // agreement. With no default case, None and any unlisted value reach the final return.
    switch (landingPointFor(counter)) {
    case LandingPoint::A:
        return {0.86f, 0.64f, 0.42f, 1.0f};
    case LandingPoint::B:
        return {0.6f, 0.95f, 0.45f, 1.0f};
    case LandingPoint::C:
        return {0.45f, 0.75f, 1.0f, 1.0f};
    case LandingPoint::D:
        return {1.0f, 0.84f, 0.2f, 1.0f};
    case LandingPoint::None:
        break;
    }
    return {1.0f, 0.45f, 0.4f, 1.0f};
}

// Text added here takes no pointer hits, and neither do the panels or the curtain, so the HUD does
// not come between the finger and the game.
platform::Text& addText(platform::SceneObject& object, const char* text, glm::vec4 color) {
    auto& t = object.addComponent<platform::Text>(text);
    t.color = color;
    t.alignment = platform::TextAnchor::MiddleCenter;
    t.resizeTextForBestFit = true;  // a narrow window shrinks a long line instead of cutting it
    t.resizeTextMinSize = 6;
    t.raycastTarget = false;
    return t;
}

platform::SceneObject& panel(const char* name, platform::SceneObject& canvas, ScreenLayout& layout,
                             LayoutBox box) {
    platform::SceneObject& object = layoutElement(name, canvas, layout, box);
    auto& image = object.addComponent<platform::Image>();
    image.color = kPanel;
    image.raycastTarget = false;
    return object;
}

}  // namespace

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

Hud& Hud::build(const std::string& levelName, bool steerHint, PlayerController& player) {
    platform::SceneObject& canvas = platform::SceneObject::create("Hud");
    canvas.addComponent<platform::Canvas>().sortingOrder = 10;
    auto& layout = canvas.addComponent<ScreenLayout>();
    auto& hud = canvas.addComponent<Hud>();
    hud.player = &player;

    platform::SceneObject& countPanel = panel("CountPanel", canvas, layout, {150, 60, 700, 60});
    // A text gets the same box as the panel that holds it, so the two have to be changed together.
    hud.count = &addText(layoutElement("Count", countPanel, layout, {150, 60, 700, 60, 32}), "", kWhite);

    platform::SceneObject& titlePanel = panel("TitlePanel", canvas, layout, {100, 165, 800, 100});
    hud.titleGroup = &titlePanel;
    hud.title = &addText(layoutElement("Title", titlePanel, layout, {100, 165, 800, 100, 48}),
                         levelName.c_str(), kWhite);

    platform::SceneObject& hintPanel = panel("HintPanel", canvas, layout, {250, 800, 500, 70});
    hud.hintGroup = &hintPanel;
    hud.hint =
        &addText(layoutElement("Hint", hintPanel, layout, {250, 800, 500, 70, 34}), kSteerHint, kWhite);
    // On levels without the hint the panel is still built but stays inactive, which update checks
    // before fading it.
    hintPanel.setActive(steerHint);

    platform::SceneObject& messagePanel = panel("MessagePanel", canvas, layout, {60, 600, 880, 110});
    hud.messageGroup = &messagePanel;
    hud.message =
        &addText(layoutElement("Message", messagePanel, layout, {60, 600, 880, 110, 40}), "", kWhite);
    messagePanel.setActive(false);

    platform::SceneObject& curtain = layoutElement("Curtain", canvas, layout, {0, 0, 1000, 1000});
    auto& cover = curtain.addComponent<platform::Image>();
    cover.color = kCurtain;
    cover.raycastTarget = false;
    hud.curtain = &curtain;
    return hud;
}

void Hud::start() {
    // The outcome is read as a change from these counts, so they have to be taken before anything
    // ends the level.
    _completedAtStart = levelRecord().completed;
    _replayedAtStart = levelRecord().replayed;
    // The level fades in from the last one.
    if (platform::SceneObject* c = curtain.get()) toolkit::UIFader::fadeOut(*c, kFadeSeconds);
}

void Hud::update() {
    _seconds += platform::Time::deltaTime();
    const PlayerController* diver = player.get();
    // Without a diver nothing below runs: the title stays up and no closing fade starts.
    if (!diver) return;

    // _shownCounter starts at the lowest int32, so the first pass writes the text even for a count
    // of 0.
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
    // A press without movement does not count as a drag, so the hint outlasts a plain tap.
    const bool dragged =
        platform::Input::getMouseButton(0) && platform::Input::state().mouseDelta() != glm::vec2(0.0f);
    if (!_hintGone && (dragged || diver->isGround)) {  // no steering after the fall either
        _hintGone = true;
        platform::SceneObject* g = hintGroup.get();
        if (g && g->activeSelf()) toolkit::UIFader::fadeOut(*g, kHintFadeSeconds);
    }

    if (!_outcomeShown && diver->isGround) {
        // A landing flag has to be set no later than isGround becomes visible here. Grounded with
        // no flag is taken as a miss, and _outcomeShown then keeps that message for the rest of
        // the level.
        const bool landing = diver->Anoktasi || diver->Bnoktasi || diver->Cnoktasi || diver->Dnoktasi;
        if (!landing) {
            _outcomeShown = true;
            showMessage(kMissedText);
        }
    }
    // The counts stay changed once the level has ended, so without this the timer or fade would
    // start again each frame.
    if (_fadingOut) return;
    if (levelRecord().completed != _completedAtStart) {
        // Landed: the next level loads after the dance; the fade ends as it does.
        _fadingOut = true;
        // A message already on screen is left as it is; otherwise the pad's name comes from the
        // final count.
        if (!_outcomeShown) showMessage(std::string("Landed on the ") + padName(diver->counter) + "!");
        _outcomeShown = true;
        // Starting kFadeSeconds early makes the curtain close just as the delay runs out: a delay
        // of 4 seconds would start the fade at 3.6. The callback holds a reference to the curtain
        // because it may be gone by then.
        toolkit::Timer::startTimer(sceneObject(), PlayerController::kNextLevelDelay - kFadeSeconds, 0.0f,
                                   [c = curtain] {
                                       if (platform::SceneObject* object = c.get())
                                           toolkit::UIFader::fadeIn(*object, kFadeSeconds);
                                   });
    } else if (levelRecord().replayed != _replayedAtStart) {
        _fadingOut = true;  // the same level again in half a second
        // No timer here, since the 0.4 second fade takes up nearly the whole half second before
        // the reload.
        if (platform::SceneObject* c = curtain.get()) toolkit::UIFader::fadeIn(*c, kFadeSeconds);
    }
}

void Hud::showMessage(const std::string& text) {
    // The text is set before the panel is shown, so it does not appear with an empty or older
    // line.
    if (platform::Text* t = message.get()) t->text = text;
    if (platform::SceneObject* g = messageGroup.get()) g->setActive(true);
}

}  // namespace skydive
