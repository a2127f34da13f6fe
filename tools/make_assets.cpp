// Writes the app's generated textures and sounds into an assets directory:
//   make-assets [DIR]    (default: the source tree's assets/)
#include <cstdio>
#include <string>

#include "platform/assets/content_generator.hpp"
#include "platform/assets/resources.hpp"
#include "platform/engine/engine.hpp"

int main(int argc, char** argv) {
    platform::Engine engine;
    const std::string dir = argc > 1 ? argv[1] : platform::Resources::assetsDirectory();
    if (!platform::writeGeneratedContent(dir)) return 1;
    std::printf("wrote textures and sounds to %s\n", dir.c_str());
    return 0;
}
