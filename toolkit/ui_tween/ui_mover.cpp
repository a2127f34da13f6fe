#include "toolkit/ui_tween/ui_mover.hpp"

#include <utility>

#include <glm/vec2.hpp>

#include "platform/scene/scene_object.hpp"
#include "platform/time/time.hpp"
#include "platform/ui/rect_transform.hpp"
#include "toolkit/ui_tween/screen_units.hpp"

namespace toolkit {

namespace {

glm::vec2 parentPosition(const platform::Transform& transform) {
    const platform::Transform* parent = transform.parent();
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
    currentTime = _elapsed.set(0.0);
    _targetX = toX;
    _targetY = toY;
    xDiff = toX - startX;
    yDiff = toY - startY;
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
    const float worldX = screen_units::across(toX) + size.x * 0.5f;
    const float worldY = screen_units::down(1000.0f - toY) - size.y * 0.5f;
    return startMoveNonScaled(object, worldX, worldY, duration, std::move(action), parameter, interpolation);
}

UIMover& UIMover::startMoveBy(platform::SceneObject& object, float byX, float byY, float duration,
                              ParameterCallback action, std::int32_t parameter) {
    const glm::vec2 at(object.transform().position());
    const glm::vec2 size = elementSize(object);
    const float worldX = at.x + screen_units::across(byX) - size.x * 0.5f;
    const float worldY = at.y - screen_units::down(byY) - size.y * 0.5f;
    return startMoveNonScaled(object, worldX, worldY, duration, std::move(action), parameter);
}

void UIMover::stopMove() { moveTime = 0.0f; }

void UIMover::update() {
    // Stopped with its object earlier in this frame: no more writes, no callback.
    if (isDestroying()) return;
    if (!(moveTime > 0.0f)) {
        platform::SceneObject::destroy(*this);
        return;
    }
    double elapsed = _elapsed.sync(currentTime) + platform::Time::deltaTime();
    if (elapsed >= moveTime) elapsed = moveTime;
    currentTime = _elapsed.set(elapsed);

    const bool arrived = currentTime >= moveTime;
    // At the end the target itself: start + diff can miss it by rounding, and a curve may end
    // a rounding step short of 1.
    glm::vec2 at(_targetX, _targetY);
    if (!arrived) {
        const float eased = interpolation->apply(currentTime / moveTime);
        at = {startX + xDiff * eased, startY + yDiff * eased};
    }
    // The parent's movement since the start, so the element keeps its offset from it.
    at += parentPosition(transform()) - glm::vec2(parentStartX, parentStartY);
    platform::Transform& t = transform();
    t.setPosition({at.x, at.y, t.position().z});

    if (arrived) {
        moveTime = 0.0f;  // removal at the next step, unless the callback starts it again
        deletageAction(sceneObject(), parameter);
    }
}

}  // namespace toolkit
