#pragma once
// A UI picture: a sprite (or a plain rectangle without one) tinted by the
// colour and stretched over the element's rectangle.

#include <memory>

#include "platform/render/sprite.hpp"
#include "platform/ui/graphic.hpp"

namespace platform {

class Image : public Graphic {
public:
    Image() = default;
    explicit Image(std::shared_ptr<const Sprite> s) : sprite(std::move(s)) {}

    std::shared_ptr<const Sprite> sprite;
    bool preserveAspect = false;
};

}  // namespace platform
