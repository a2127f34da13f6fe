// skydive: the game. Headless (--headless) it simulates the game on a virtual
// clock at 60 frames per second as fast as the machine allows; otherwise it
// plays in a window on the real clock.
#include <csignal>
#include <cstdio>
#include <string>
#include <variant>

#include "game/launch/launch_options.hpp"
#include "game/level_flow.hpp"
#include "game/session.hpp"
#include "platform/core/console.hpp"

namespace {

extern "C" void onStopSignal(int) { skydive::GameSession::requestStop(); }

int run(const skydive::LaunchOptions& options) {
    for (const std::string& warning : options.warnings) platform::Console::warning(warning);
    std::signal(SIGINT, onStopSignal);
    std::signal(SIGTERM, onStopSignal);

    skydive::GameSession session(options);
    while (session.step()) {
    }
    session.finish();
    platform::Console::info("Ran " + std::to_string(session.frames()) + " frames, " +
                            std::to_string(skydive::levelRecord().completed) + " levels completed" +
                            (session.stopReason().empty() ? "" : " (" + session.stopReason() + ")") + ".");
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
