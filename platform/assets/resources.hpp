#pragma once
// The app's content, by resource folder under the assets directory:
// "textures" (BMP files, loaded as sprites), "fonts" (TTF/OTF) and "sounds"
// (WAV). An asset's name is its file name without the extension. A missing
// folder or an unreadable file gives a console error and is left out; nothing
// throws.
//
// The assets directory is, in order: the one set with setAssetsDirectory();
// $SKYDIVE_ASSETS_DIR; the first "assets" folder (with textures or sounds)
// next to the executable or up to three folders above it; the source tree's.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/assets/audio_clip.hpp"
#include "platform/render/font.hpp"
#include "platform/render/sprite.hpp"

namespace platform {

class Resources {
public:
    static void setAssetsDirectory(std::string path);  // per engine; empty: the default again
    static std::string assetsDirectory();

    // Every asset of the folder, sorted by name.
    template <class T>
    static std::vector<std::shared_ptr<T>> loadAll(std::string_view folder);
    // One asset by name; null (and a console error) when absent.
    template <class T>
    static std::shared_ptr<T> load(std::string_view folder, std::string_view name);
};

template <>
std::vector<std::shared_ptr<Sprite>> Resources::loadAll<Sprite>(std::string_view folder);
template <>
std::vector<std::shared_ptr<Font>> Resources::loadAll<Font>(std::string_view folder);
template <>
std::vector<std::shared_ptr<AudioClip>> Resources::loadAll<AudioClip>(std::string_view folder);
template <>
std::shared_ptr<Sprite> Resources::load<Sprite>(std::string_view folder, std::string_view name);
template <>
std::shared_ptr<Font> Resources::load<Font>(std::string_view folder, std::string_view name);
template <>
std::shared_ptr<AudioClip> Resources::load<AudioClip>(std::string_view folder, std::string_view name);

}  // namespace platform
