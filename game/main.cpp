// skydive: reads the launch options, then (for now) runs the engine's frame
// loop on an empty boot scene until --seconds have passed or a scripted quit.
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <variant>

#include "game/launch/launch_options.hpp"
#include "platform/core/console.hpp"
#include "platform/engine/engine.hpp"
#include "platform/scene/scene_object.hpp"

namespace {

int run(const skydive::LaunchOptions& options) {
    for (const std::string& warning : options.warnings) platform::Console::warning(warning);

    platform::EngineConfig config;
    // The window build runs on the machine's clock; headless runs are simulated.
    config.virtualClock = options.headless;
    config.http.extraCaFile = options.caFile.string();
    platform::Engine engine(std::move(config));
    engine.scenes().registerScene(0, "Boot", [] { platform::SceneObject::create("Boot"); });
    engine.loadFirstScene(0);

    skydive::EventQueue events(options.events);
    const double seconds = options.seconds.value_or(skydive::kDefaultRunSeconds);
    const double frameSeconds = engine.frameDelta();
    const auto start = std::chrono::steady_clock::now();
    long frames = 0;
    bool quit = false;
    while (!quit && engine.clock().monotonicSeconds() < seconds) {
        if (!options.headless) {
            // No window or vsync yet to pace the loop: do not spin a core.
            std::this_thread::sleep_until(start + std::chrono::duration<double>(frames * frameSeconds));
        }
        engine.step();
        ++frames;
        for (const skydive::TimedEvent& event : events.takeDue(engine.clock().monotonicSeconds())) {
            if (event.kind == skydive::EventKind::Quit) quit = true;
        }
    }
    engine.sendQuit();
    platform::Console::info("Ran " + std::to_string(frames) + " frames of the empty boot scene" +
                            (quit ? " (quit by the events file)." : "."));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const skydive::LaunchResult result = skydive::parseLaunchOptions(argc, argv);
    if (const auto* help = std::get_if<skydive::LaunchHelp>(&result)) {
        std::fputs(help->text.c_str(), stdout);
        return 0;
    }
    if (const auto* error = std::get_if<skydive::LaunchError>(&result)) {
        std::fputs(skydive::usageErrorText(*error).c_str(), stderr);
        return skydive::LaunchError::kExitStatus;
    }
    return run(std::get<skydive::LaunchOptions>(result));
}
