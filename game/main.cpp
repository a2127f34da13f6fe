// skydive: the game. Headless (--headless) it simulates the game on a virtual
// clock at 60 frames per second as fast as the machine allows; otherwise it
// plays in a window on the real clock.
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <variant>

#include "game/launch/launch_options.hpp"
#include "game/level_flow.hpp"
#include "game/session.hpp"
#include "gm/nvx_gm.hpp"
#include "platform/core/console.hpp"
#include "platform/window/window_loop.hpp"

namespace {

extern "C" void onStopSignal(int) { skydive::GameSession::requestStop(); }

void runHeadless(skydive::GameSession& session) {
    while (session.step()) {}
    session.finish();
}

// The closing line: how many frames and levels were played, and the client's state.
void reportEnd(skydive::GameSession& session) {
    platform::Console::info("Ran " + std::to_string(session.frames()) + " frames, " +
                            std::to_string(skydive::levelRecord().completed) + " levels completed" +
                            (session.stopReason().empty() ? "" : " (" + session.stopReason() + ")") + ".");
    // Without the debug log, a refused key or an unknown game would leave nothing on the console.
    platform::Console::info("client: " + NuvixGM::NvxGm::DescribeState());
}

// A browser calls the frames back and never returns here (the stack, the session
// with it, stays), so what follows the last frame is in the loop's done callback.
bool runInWindow(skydive::GameSession& session, const skydive::LaunchOptions& options) {
    platform::WindowLoopOptions loopOptions;
    loopOptions.seconds = options.seconds;
    if (options.screenshot)
        loopOptions.screenshots.push_back({options.screenshot->seconds, options.screenshot->file});
    // The first-frame benchmark waits for this line (the hook runs after the swap).
    const bool noteFirstFrame = std::getenv("SKYDIVE_FIRST_FRAME_NOTE") != nullptr;
    loopOptions.onFrame = [&session, noteFirstFrame, first = true](platform::Engine&) mutable {
        if (first && noteFirstFrame) {
            std::fputs("First frame presented\n", stdout);
            std::fflush(stdout);
        }
        first = false;
        const bool goOn = session.afterFrame();
        session.beforeFrame();
        return goOn;
    };
    // The web frame benchmark opens the window at the page's drawable size and reads each
    // frame's own time: SKYDIVE_BENCH_WINDOW=WIDTHxHEIGHT.
    if (const char* size = std::getenv("SKYDIVE_BENCH_WINDOW")) {
        int width = 0;
        int height = 0;
        if (std::sscanf(size, "%dx%d", &width, &height) == 2 && width > 0 && height > 0) {
            loopOptions.window.width = width;
            loopOptions.window.height = height;
            loopOptions.window.resizable = false;
            // The interval runs from one frame's end to the next one's, the pacing wait included.
            loopOptions.onFrameWork = [last =
                                           std::chrono::steady_clock::time_point{}](double seconds) mutable {
                const auto now = std::chrono::steady_clock::now();
                const double interval = last == std::chrono::steady_clock::time_point{}
                                            ? 0.0
                                            : std::chrono::duration<double, std::milli>(now - last).count();
                last = now;
                std::printf("Frame work ms: %.3f interval ms: %.3f\n", seconds * 1000.0, interval);
            };
        }
    }
    std::unique_ptr<platform::WindowLoop> loop = platform::WindowLoop::open(session.engine(), loopOptions);
    if (!loop) return false;
    session.beforeFrame();
    // finish() sends the quit notification, unless closing the window sent it.
    platform::WindowLoop::run(std::move(loop), [&session](platform::WindowLoop&) {
        session.quitAlreadySent();
        reportEnd(session);
    });
    return true;
}

int run(const skydive::LaunchOptions& options) {
    for (const std::string& warning : options.warnings) platform::Console::warning(warning);
    std::signal(SIGINT, onStopSignal);
    std::signal(SIGTERM, onStopSignal);

    skydive::GameSession session(options);
    if (options.headless) {
        runHeadless(session);
        reportEnd(session);
    } else if (!runInWindow(session, options)) {
        platform::Console::error("No window could be opened; run with --headless to play without one.");
        session.finish();
        return 1;
    }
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
    const auto& options = std::get<skydive::LaunchOptions>(result);
    if (!options.secretKey.empty()) {
        skydive::keepOutOfCoreDumps();  // a core file would hold the key
    }
    return run(options);
}
