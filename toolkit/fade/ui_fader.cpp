#include "toolkit/fade/ui_fader.hpp"

#include <algorithm>
#include <utility>

#include "platform/scene/scene_object.hpp"
#include "toolkit/fade/fade_step.hpp"

namespace toolkit {

void UIFader::checkCanvasGroup() {
    canvasGroup = sceneObject().getComponent<platform::CanvasGroup>();
    if (!canvasGroup) canvasGroup = &sceneObject().addComponent<platform::CanvasGroup>();
}

void UIFader::write(double alpha) {
    if (!canvasGroup) checkCanvasGroup();
    // A canvas group holds alphas of 0 to 1 only.
    _written = _alpha.set(std::clamp(alpha, 0.0, 1.0));
    canvasGroup->alpha = _written;
}

void UIFader::begin(std::int32_t direction, float duration) {
    checkCanvasGroup();
    write(direction > 0 ? 0.0 : 1.0);
    fadeDelay = duration;
    this->direction = direction;
}

void UIFader::fadeIn(float duration) { begin(1, duration); }

void UIFader::fadeOut(float duration) { begin(-1, duration); }

void UIFader::fadeIn(float duration, ParameterCallback action, std::int32_t parameter) {
    this->parameter = parameter;
    delegateAction = std::move(action);
    fadeIn(duration);
}

void UIFader::fadeOut(float duration, ParameterCallback action, std::int32_t parameter) {
    this->parameter = parameter;
    delegateAction = std::move(action);
    fadeOut(duration);
}

void UIFader::setAlpha(float alpha) {
    checkCanvasGroup();
    write(alpha);
}

void UIFader::stop() { platform::SceneObject::destroy(*this); }

UIFader& UIFader::setAlpha(platform::SceneObject& object, float alpha) {
    UIFader& fader = object.addComponent<UIFader>();
    fader.setAlpha(alpha);
    return fader;
}

UIFader& UIFader::fadeIn(platform::SceneObject& object, float duration) {
    UIFader& fader = object.addComponent<UIFader>();
    fader.fadeIn(duration);
    return fader;
}

UIFader& UIFader::fadeOut(platform::SceneObject& object, float duration) {
    UIFader& fader = object.addComponent<UIFader>();
    fader.fadeOut(duration);
    return fader;
}

UIFader& UIFader::fadeIn(platform::SceneObject& object, float duration, ParameterCallback action,
                         std::int32_t parameter) {
    UIFader& fader = object.addComponent<UIFader>();
    fader.fadeIn(duration, std::move(action), parameter);
    return fader;
}

UIFader& UIFader::fadeOut(platform::SceneObject& object, float duration, ParameterCallback action,
                          std::int32_t parameter) {
    UIFader& fader = object.addComponent<UIFader>();
    fader.fadeOut(duration, std::move(action), parameter);
    return fader;
}

UIFader& UIFader::fadeIn(platform::SceneObject& object, float duration, Callback action) {
    UIFader& fader = object.addComponent<UIFader>();
    fader.noParameterDelegate = std::move(action);
    fader.fadeIn(duration);
    return fader;
}

UIFader& UIFader::fadeOut(platform::SceneObject& object, float duration, Callback action) {
    UIFader& fader = object.addComponent<UIFader>();
    fader.noParameterDelegate = std::move(action);
    fader.fadeOut(duration);
    return fader;
}

bool UIFader::isFading(const platform::SceneObject& object) {
    return object.getComponent<UIFader>() != nullptr;
}

void UIFader::finish(float alpha) {
    write(alpha);
    direction = 0;
    delegateAction(sceneObject(), parameter);
    noParameterDelegate();
    platform::SceneObject::destroy(*this);
}

void UIFader::update() {
    // Stopped, or its object destroyed, earlier in this frame: no more writes, no callback.
    if (isDestroying()) return;
    if (direction != 1 && direction != -1) {
        platform::SceneObject::destroy(*this);  // idle: it has set an alpha, or was stopped
        return;
    }
    if (!canvasGroup) {
        // Someone removed the group mid-fade: a new one carries on from where the fade was.
        checkCanvasGroup();
        canvasGroup->alpha = _written;
    }
    const FadeStep step = fadeStep(direction, fadeDelay, _alpha.sync(canvasGroup->alpha));
    switch (step.state) {
    case FadeStep::State::Idle:
        platform::SceneObject::destroy(*this);
        break;
    case FadeStep::State::Finished:
        finish(static_cast<float>(step.alpha));
        break;
    case FadeStep::State::Fading:
        write(step.alpha);
        break;
    }
}

}  // namespace toolkit
