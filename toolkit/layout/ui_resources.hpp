#pragma once
// The app's sprites, fonts and sounds, loaded once from the resource folders "textures",
// "fonts" and "sounds" and found by exact name. loadResources() must run before any lookup;
// until then every lookup finds nothing.

#include <memory>
#include <string_view>
#include <vector>

#include "platform/assets/audio_clip.hpp"
#include "platform/render/font.hpp"
#include "platform/render/sprite.hpp"

namespace toolkit {

class UIResources {
public:
    UIResources() = delete;

    // Loads each folder that is not loaded yet, then preloads every clip's audio data.
    static void loadResources();

    // The first asset so named (case-sensitive), or null.
    static std::shared_ptr<platform::Sprite> getSprite(std::string_view name);
    static std::shared_ptr<platform::Font> getFont(std::string_view name);
    static std::shared_ptr<platform::AudioClip> getClip(std::string_view name);
    // Width over height of the first sprite so named, in pixels; 0 when there is none.
    static float getSpriteRatio(std::string_view name);

    // What is loaded (empty before loadResources()).
    static const std::vector<std::shared_ptr<platform::Sprite>>& sprites();
    static const std::vector<std::shared_ptr<platform::Font>>& fonts();
    static const std::vector<std::shared_ptr<platform::AudioClip>>& sounds();
};

}  // namespace toolkit
