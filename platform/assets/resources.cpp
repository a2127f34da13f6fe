/*
 * Finds the assets directory and loads files from its subfolders. The public loads share one
 * listing step that checks the folder name, filters by extension and sorts; loadEach then tries
 * every listed file, while loadNamed loads the first whose stem matches. The directory setting
 * lives in the current engine's services, so setting or resolving it needs a running engine.
 */
#include "platform/assets/resources.hpp"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <system_error>

#include "platform/core/console.hpp"
#include "platform/engine/engine.hpp"

namespace platform {
namespace {

namespace fs = std::filesystem;

struct ResourcesState {
    std::string directory;  // empty: the default
};

std::string sourceTreeAssets() {
    // This file sits at <root>/platform/assets/resources.cpp.
    const fs::path self(__FILE__);
    // __FILE__ is fixed at compile time, so this path fits only where the sources still sit at
    // that place.
    return (self.parent_path().parent_path().parent_path() / "assets").string();
}

std::string defaultAssetsDirectory() {
    if (const char* env = std::getenv("SKYDIVE_ASSETS_DIR"); env && *env) return env;
    // Next to the executable, or above it: a build tree inside the source tree finds the source's.
    std::error_code ec;
    // This link exists on Linux; where it cannot be read, the search is skipped and the source
    // tree is used.
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        fs::path dir = exe.parent_path();
        // For /src/build/bin/app this tries /src/build/bin/assets, /src/build/assets, /src/assets
        // and /assets, in that order.
        for (int up = 0; up < 4 && !dir.empty(); ++up, dir = dir.parent_path()) {
            const fs::path candidate = dir / "assets";
            if (fs::is_directory(candidate / "textures", ec) || fs::is_directory(candidate / "sounds", ec)) {
                return candidate.string();
            }
            // The root is its own parent, so going on would test the same folder again.
            if (dir == dir.root_path()) break;
        }
    }
    return sourceTreeAssets();
}

std::string lower(std::string s) {
    // std::tolower is undefined for most negative values, which a plain char can hold; hence the
    // unsigned char parameter.
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// The folder's files with one of `extensions`, sorted by asset name; empty (and logged) when the folder is not there.
std::vector<fs::path> listFolder(std::string_view folder, std::initializer_list<const char*> extensions) {
    const fs::path relative{std::string(folder)};
    // An absolute path would replace the assets directory when joined below, and ".." could lead
    // out of it. Whole parts are compared, so a name such as "a..b" is accepted.
    if (folder.empty() || relative.is_absolute() ||
        std::any_of(relative.begin(), relative.end(), [](const fs::path& part) { return part == ".."; })) {
        Console::error("Resources: \"" + std::string(folder) + "\" is not a resource folder name");
        return {};
    }
    const fs::path dir = fs::path(Resources::assetsDirectory()) / relative;
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) {
        Console::error("Resources: folder \"" + dir.string() + "\" not found");
        return {};
    }
    std::vector<fs::path> files;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string ext = lower(it->path().extension().string());
        if (std::none_of(extensions.begin(), extensions.end(), [&](const char* e) { return ext == e; }))
            continue;
        files.push_back(it->path());
    }
    // An error ends the walk, but the files found up to then are still sorted and returned.
    if (ec) Console::error("Resources: cannot list \"" + dir.string() + "\": " + ec.message());
    // Directory order is unspecified, so sorting makes results repeatable. The extension breaks
    // ties: "a.otf" comes before "a.ttf".
    std::sort(files.begin(), files.end(), [](const fs::path& a, const fs::path& b) {
        return a.stem() != b.stem() ? a.stem() < b.stem() : a.extension() < b.extension();
    });
    return files;
}

template <class T>
std::vector<std::shared_ptr<T>> loadEach(std::string_view folder,
                                         std::initializer_list<const char*> extensions,
                                         const std::function<std::shared_ptr<T>(const fs::path&)>& load) {
    std::vector<std::shared_ptr<T>> assets;
    for (const fs::path& file : listFolder(folder, extensions)) {
        // A null from the loader drops that file, so the result has no null entries and can be
        // shorter than the listing.
        if (auto asset = load(file)) assets.push_back(std::move(asset));
    }
    return assets;
}

template <class T>
std::shared_ptr<T> loadNamed(std::string_view folder, std::string_view name,
                             std::initializer_list<const char*> extensions,
                             const std::function<std::shared_ptr<T>(const fs::path&)>& load) {
    for (const fs::path& file : listFolder(folder, extensions)) {
        // The match is case-sensitive and takes the first file in sorted order. If that one fails
        // to load, its null is returned and no other is tried.
        if (file.stem().string() == name) return load(file);
    }
    Console::error("Resources: no \"" + std::string(name) + "\" in \"" + std::string(folder) + "\"");
    return nullptr;
}

std::shared_ptr<Sprite> loadSprite(const fs::path& file) {
    return Sprite::fromTexture(Texture::loadBmp(file.string(), file.stem().string()), file.stem().string());
}

std::shared_ptr<Font> loadFont(const fs::path& file) {
    return Font::load(file.string(), file.stem().string());
}

std::shared_ptr<AudioClip> loadClip(const fs::path& file) {
    return AudioClip::loadWav(file.string(), file.stem().string());
}

const std::initializer_list<const char*> kTextureExt{".bmp"};
const std::initializer_list<const char*> kFontExt{".ttf", ".otf"};
const std::initializer_list<const char*> kSoundExt{".wav"};

}  // namespace

void Resources::setAssetsDirectory(std::string path) {
    Engine::current().service<ResourcesState>().directory = std::move(path);
}

// With no directory set, the search runs again on each call, so a changed environment variable or
// folder takes effect at the next load.
std::string Resources::assetsDirectory() {
    const std::string& set = Engine::current().service<ResourcesState>().directory;
    return set.empty() ? defaultAssetsDirectory() : set;
}

// Each specialisation ties an asset type to its extensions and loader; a further type needs its
// own, declared in the header as well.
template <>
std::vector<std::shared_ptr<Sprite>> Resources::loadAll<Sprite>(std::string_view folder) {
    return loadEach<Sprite>(folder, kTextureExt, loadSprite);
}

template <>
std::vector<std::shared_ptr<Font>> Resources::loadAll<Font>(std::string_view folder) {
    return loadEach<Font>(folder, kFontExt, loadFont);
}

template <>
std::vector<std::shared_ptr<AudioClip>> Resources::loadAll<AudioClip>(std::string_view folder) {
    return loadEach<AudioClip>(folder, kSoundExt, loadClip);
}

template <>
std::shared_ptr<Sprite> Resources::load<Sprite>(std::string_view folder, std::string_view name) {
    return loadNamed<Sprite>(folder, name, kTextureExt, loadSprite);
}

template <>
std::shared_ptr<Font> Resources::load<Font>(std::string_view folder, std::string_view name) {
    return loadNamed<Font>(folder, name, kFontExt, loadFont);
}

template <>
std::shared_ptr<AudioClip> Resources::load<AudioClip>(std::string_view folder, std::string_view name) {
    return loadNamed<AudioClip>(folder, name, kSoundExt, loadClip);
}

}  // namespace platform
