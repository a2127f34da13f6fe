#pragma once
// Records the UIMover legs a shaker or swinger starts on an element, frame by frame.

#include <vector>

#include <glm/vec2.hpp>

#include "platform/engine/engine.hpp"
#include "platform/scene/scene_object.hpp"
#include "toolkit/ui_tween/ui_mover.hpp"

namespace toolkit::test_support {

struct Leg {
    glm::vec2 target;
    float duration;
    const InterpolationMain* curve;
    int frame;  // the frame it was started in (0: before the first)
};

class LegRecorder {
public:
    explicit LegRecorder(platform::SceneObject& element) : _element(element) { look(0); }

    void stepFrames(platform::Engine& engine, int frames) {
        for (int i = 0; i < frames; ++i) {
            engine.step();
            look(++_frame);
        }
    }

    const std::vector<Leg>& legs() const { return _legs; }

private:
    // A leg not stepped yet has run no time; an arrived one has moveTime 0.
    void look(int frame) {
        for (UIMover* mover : _element.getComponents<UIMover>()) {
            if (mover->moveTime > 0.0f && mover->currentTime == 0.0f) {
                _legs.push_back({{mover->startX + mover->xDiff, mover->startY + mover->yDiff},
                                 mover->moveTime,
                                 mover->interpolation,
                                 frame});
            }
        }
    }

    platform::SceneObject& _element;
    std::vector<Leg> _legs;
    int _frame = 0;
};

}  // namespace toolkit::test_support
