#include "toolkit/fade/fader.hpp"

#include <utility>

#include "platform/scene/scene_object.hpp"
#include "platform/time/time.hpp"
#include "toolkit/fade/fade_step.hpp"

namespace toolkit {

void Fader::checkCanvasGroup() {
    meshRenderer = sceneObject().getComponent<platform::MeshRenderer>();
    // material() gives the renderer its own instance on first use.
    if (platform::MeshRenderer* renderer = meshRenderer.get()) color = renderer->material().color;
}

void Fader::write() {
    if (platform::MeshRenderer* renderer = meshRenderer.get()) renderer->material().color = color;
}

void Fader::begin(std::int32_t direction, float duration, bool writeNow) {
    checkCanvasGroup();
    color.w = _alpha.set(direction > 0 ? 0.0 : 1.0);
    if (writeNow) write();
    fadeDelay = duration;
    this->direction = direction;
}

void Fader::fadeIn(float duration) { begin(1, duration, true); }

void Fader::fadeOut(float duration) { begin(-1, duration, true); }

void Fader::fadeIn(float duration, ParameterCallback action, std::int32_t parameter) {
    this->parameter = parameter;
    delegateAction = std::move(action);
    fadeIn(duration);
}

void Fader::fadeOut(float duration, ParameterCallback action, std::int32_t parameter) {
    this->parameter = parameter;
    delegateAction = std::move(action);
    fadeOut(duration);
}

void Fader::setAlpha(float alpha) {
    checkCanvasGroup();
    color.w = _alpha.set(alpha);
    write();
}

void Fader::stop() { platform::SceneObject::destroy(*this); }

Fader& Fader::setAlpha(platform::SceneObject& object, float alpha) {
    Fader& fader = object.addComponent<Fader>();
    fader.setAlpha(alpha);
    return fader;
}

Fader& Fader::fadeIn(platform::SceneObject& object, float duration) {
    Fader& fader = object.addComponent<Fader>();
    fader.begin(1, duration, false);
    return fader;
}

Fader& Fader::fadeOut(platform::SceneObject& object, float duration) {
    Fader& fader = object.addComponent<Fader>();
    fader.begin(-1, duration, false);
    return fader;
}

Fader& Fader::fadeIn(platform::SceneObject& object, float duration, ParameterCallback action,
                     std::int32_t parameter) {
    Fader& fader = object.addComponent<Fader>();
    fader.fadeIn(duration, std::move(action), parameter);
    return fader;
}

Fader& Fader::fadeOut(platform::SceneObject& object, float duration, ParameterCallback action,
                      std::int32_t parameter) {
    Fader& fader = object.addComponent<Fader>();
    fader.fadeOut(duration, std::move(action), parameter);
    return fader;
}

Fader& Fader::fadeIn(platform::SceneObject& object, float duration, Callback action) {
    Fader& fader = object.addComponent<Fader>();
    fader.noParameterDelegate = std::move(action);
    fader.fadeIn(duration);
    return fader;
}

Fader& Fader::fadeOut(platform::SceneObject& object, float duration, Callback action) {
    Fader& fader = object.addComponent<Fader>();
    fader.noParameterDelegate = std::move(action);
    fader.fadeOut(duration);
    return fader;
}

bool Fader::isFading(const platform::SceneObject& object) { return object.getComponent<Fader>() != nullptr; }

void Fader::finish(float alpha) {
    color.w = _alpha.set(alpha);
    write();
    direction = 0;
    delegateAction(sceneObject(), parameter);
    noParameterDelegate();
    platform::SceneObject::destroy(*this);
}

void Fader::update() {
    // Stopped, or its object destroyed, earlier in this frame: no more writes, no callback.
    if (isDestroying()) return;
    const FadeStep step = fadeStep(direction, fadeDelay, _alpha.sync(color.w));
    switch (step.state) {
    case FadeStep::State::Idle:
        platform::SceneObject::destroy(*this);
        break;
    case FadeStep::State::Finished:
        finish(static_cast<float>(step.alpha));
        break;
    case FadeStep::State::Fading:
        color.w = _alpha.set(step.alpha);
        write();
        break;
    }
}

}  // namespace toolkit
