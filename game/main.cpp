// skydive: for now the engine's frame loop on an empty boot scene.
#include <cmath>
#include <cstdio>

#include <CLI/CLI.hpp>

#include "platform/core/console.hpp"
#include "platform/engine/engine.hpp"
#include "platform/scene/scene_object.hpp"

int main(int argc, char** argv) {
    CLI::App app{"Skydive"};
    double seconds = 3.0;
    app.add_option("--seconds", seconds, "Stop after this many simulated seconds")->check(CLI::PositiveNumber);
    bool headless = true;
    app.add_flag("--headless", headless, "Run without a window (the only mode so far)");
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        return app.exit(e) == 0 ? 0 : 2;
    }

    platform::Engine engine;
    engine.scenes().registerScene(0, "Boot", [] { platform::SceneObject::create("Boot"); });
    engine.loadFirstScene(0);
    const long frames = std::lround(seconds / engine.frameDelta());
    for (long i = 0; i < frames; ++i) engine.step();
    engine.sendQuit();
    platform::Console::info("Ran " + std::to_string(frames) + " frames of the empty boot scene.");
    return 0;
}
