/*
 * Turns each kind of request into a world target and adds a mover for it. The member startMove
 * records where the element and its parent stand; from then on the inherited frame step calls
 * showAt through show or showTarget, which adds whatever distance the parent has moved since.
 * Screen units matter only in the static startMove and startMoveBy, which convert them to pixels
 * before handing over to startMoveNonScaled.
 */
#include "toolkit/ui_tween/ui_mover.hpp"

#include <utility>

#include <glm/vec2.hpp>

#include "platform/scene/scene_object.hpp"
#include "platform/ui/rect_transform.hpp"
#include "toolkit/ui_tween/screen_units.hpp"

namespace toolkit {

template class TweenStep<UIMover>;

namespace {

glm::vec2 parentPosition(const platform::Transform& transform) {
    const platform::Transform* parent = transform.parent();
    // Without a parent this is zero at the start and later, so the parent's part in showAt drops
    // out.
    return parent ? glm::vec2(parent->position()) : glm::vec2(0.0f);
}

// Canvas pixels; an object without a UI rectangle counts as a point.
glm::vec2 elementSize(const platform::SceneObject& object) {
    const auto* rect = object.getComponent<platform::RectTransform>();
    return rect ? rect->size() : glm::vec2(0.0f);
}

}  // namespace

void UIMover::startMove(float toX, float toY, float duration) {
    const glm::vec2 start(transform().position());
    startX = start.x;
    startY = start.y;
    const glm::vec2 parentStart = parentPosition(transform());
    parentStartX = parentStart.x;
    parentStartY = parentStart.y;
    restartClock();
    _targetX = toX;
    _targetY = toY;
    xDiff = toX - startX;
    yDiff = toY - startY;
    // The frame step zeroes this before the callback, so a callback that starts the mover again
    // with a positive duration keeps it from being removed at the next step.
    moveTime = duration;
}

void UIMover::startMove(float toX, float toY, float duration, ParameterCallback action,
                        std::int32_t parameter) {
    startMove(toX, toY, duration);
    deletageAction = std::move(action);
    this->parameter = parameter;
}

UIMover& UIMover::startMoveNonScaled(platform::SceneObject& object, float toX, float toY, float duration) {
    UIMover& mover = object.addComponent<UIMover>();
    mover.startMove(toX, toY, duration);
    return mover;
}

UIMover& UIMover::startMoveNonScaled(platform::SceneObject& object, float toX, float toY, float duration,
                                     ParameterCallback action, std::int32_t parameter) {
    UIMover& mover = object.addComponent<UIMover>();
    mover.startMove(toX, toY, duration, std::move(action), parameter);
    return mover;
}

UIMover& UIMover::startMoveNonScaled(platform::SceneObject& object, float toX, float toY, float duration,
                                     ParameterCallback action, std::int32_t parameter,
                                     const InterpolationMain& interpolation) {
    UIMover& mover = object.addComponent<UIMover>();
    // The member startMove leaves the curve alone, so this choice holds for later restarts too;
    // the curve must outlive the mover.
    mover.interpolation = &interpolation;
    mover.startMove(toX, toY, duration, std::move(action), parameter);
    return mover;
}

UIMover& UIMover::startMove(platform::SceneObject& object, float toX, float toY, float duration,
                            ParameterCallback action, std::int32_t parameter) {
    return startMove(object, toX, toY, duration, std::move(action), parameter, Interpolation::linear);
}

UIMover& UIMover::startMove(platform::SceneObject& object, float toX, float toY, float duration,
                            ParameterCallback action, std::int32_t parameter,
                            const InterpolationMain& interpolation) {
    const glm::vec2 size = elementSize(object);
    // The position is the centre, so half the width is added to the left edge. On a 1920 wide
    // screen, toX 500 and a width of 200 give 960 + 100 = 1060.
    const float worldX = screen_units::across(toX) + size.x * 0.5f;
    // World y grows upward, hence the flip. On a 1080 high screen, toY 250 and a height of 100
    // give 810 - 50 = 760.
    const float worldY = screen_units::down(1000.0f - toY) - size.y * 0.5f;
    return startMoveNonScaled(object, worldX, worldY, duration, std::move(action), parameter, interpolation);
}

UIMover& UIMover::startMoveBy(platform::SceneObject& object, float byX, float byY, float duration,
                              ParameterCallback action, std::int32_t parameter) {
    const glm::vec2 at(object.transform().position());
    const glm::vec2 size = elementSize(object);
    const float worldX = at.x + screen_units::across(byX) - size.x * 0.5f;
    // The offset down is subtracted because world y grows upward: from 300 on a 1080 high screen,
    // byY 100 and a height of 100 give 300 - 108 - 50 = 142.
    const float worldY = at.y - screen_units::down(byY) - size.y * 0.5f;
    return startMoveNonScaled(object, worldX, worldY, duration, std::move(action), parameter);
}

void UIMover::stopMove() { moveTime = 0.0f; }

// If the parent went from x 50 to 70 since the start, an x of 100 is written as 120.
void UIMover::showAt(float x, float y) {
    // Plus the parent's movement since the start, so the element keeps its offset from it.
    const glm::vec2 at =
        glm::vec2(x, y) + parentPosition(transform()) - glm::vec2(parentStartX, parentStartY);
    platform::Transform& t = transform();
    // The current z is written back, so the element's depth is left to others.
    t.setPosition({at.x, at.y, t.position().z});
}

}  // namespace toolkit
