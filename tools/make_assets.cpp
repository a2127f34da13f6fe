// Writes the app's generated textures and sounds into an assets directory:
//   make-assets [DIR]    (default: the source tree's assets/)
#include <cstdio>
#include <string>
#include <string_view>

#include "platform/assets/content_generator.hpp"
#include "platform/assets/resources.hpp"
#include "platform/engine/engine.hpp"

namespace {

constexpr const char* kUsage =
    "Usage: make-assets [DIR]\n"
    "Writes the game's generated BMP textures and WAV sounds into DIR\n"
    "(default: the source tree's assets/), making it when missing.\n";

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && (std::string_view(argv[1]) == "--help" || std::string_view(argv[1]) == "-h")) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    // An option we do not know would otherwise become a directory named after it.
    if (argc > 2 || (argc == 2 && argv[1][0] == '-')) {
        std::fprintf(stderr, "make-assets: unexpected argument '%s'\n%s", argv[argc > 2 ? 2 : 1], kUsage);
        return 2;
    }
    platform::Engine engine;
    const std::string dir = argc > 1 ? argv[1] : platform::Resources::assetsDirectory();
    if (!platform::writeGeneratedContent(dir)) return 1;
    std::printf("wrote textures and sounds to %s\n", dir.c_str());
    return 0;
}
