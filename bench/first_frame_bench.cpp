// Time to the first presented frame, from process start, in a window on a
// virtual display (a private Xvfb of the phone's 1080 x 1920): the skydive
// executable (offline, a fresh data directory, boot scene) next to a bare
// SDL window with an OpenGL 3.3 core context that clears and swaps once, both
// started the same way on the same display in the same run.
//
//   build/release/bench/first_frame_bench [--benchmark_repetitions=5]
#include <benchmark/benchmark.h>

#include <SDL.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/render/gl/gl_functions.hpp"
#include "tests/support/test_display.hpp"

namespace {

constexpr const char* kEmptyWindowFlag = "--empty-window-child";
constexpr const char* kPresented = "First frame presented";
std::string g_self;

// The comparison: what any SDL/GL program pays before its first frame.
int runEmptyWindow() {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) return 1;
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_Window* window = SDL_CreateWindow("empty", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 540, 960,
                                          SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN | SDL_WINDOW_RESIZABLE);
    SDL_GLContext context = window ? SDL_GL_CreateContext(window) : nullptr;
    if (!context || !platform::gl::loadFunctions()) return 1;
    SDL_Event event;
    while (SDL_PollEvent(&event)) {}
    platform::gl::ClearColor(0.45f, 0.72f, 0.96f, 1.0f);
    platform::gl::Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    SDL_GL_SwapWindow(window);
    std::printf("%s\n", kPresented);
    std::fflush(stdout);
    SDL_GL_DeleteContext(context);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}

// A private Xvfb of the phone's portrait size for the run, set as DISPLAY and stopped at exit.
const testsupport::ScreenOfSize& display() {
    static const testsupport::ScreenOfSize screen(1080, 1920);
    return screen;
}

// Starts the program and returns the seconds until it printed the marker
// line (negative when it never did); the program is then stopped.
double secondsToMarker(const std::vector<std::string>& argv) {
    int out[2];
    if (pipe(out) != 0) return -1.0;
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        dup2(out[1], STDOUT_FILENO);
        const int devnull = open("/dev/null", O_WRONLY);
        dup2(devnull, STDERR_FILENO);
        close(out[0]);
        setenv("SKYDIVE_FIRST_FRAME_NOTE", "1", 1);
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    close(out[1]);
    double seconds = -1.0;
    std::string line;
    pollfd p{out[0], POLLIN, 0};
    while (poll(&p, 1, 20000) > 0) {
        char c;
        if (read(out[0], &c, 1) != 1) break;
        if (c != '\n') {
            line += c;
            continue;
        }
        if (line == kPresented) {
            seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            break;
        }
        line.clear();
    }
    close(out[0]);
    kill(child, SIGTERM);
    waitpid(child, nullptr, 0);
    return seconds;
}

void report(benchmark::State& state, const std::vector<std::string>& argv) {
    if (!display().problem().empty()) {
        state.SkipWithError(display().problem().c_str());
        return;
    }
    for (auto _ : state) {
        const double seconds = secondsToMarker(argv);
        if (seconds < 0.0) {
            state.SkipWithError("the program never presented a frame");
            return;
        }
        state.SetIterationTime(seconds);
    }
}

void BM_EmptySdlGlWindow(benchmark::State& state) { report(state, {g_self, kEmptyWindowFlag}); }

void BM_SkydiveFirstFrame(benchmark::State& state) {
    const std::filesystem::path data =
        std::filesystem::temp_directory_path() / ("skydive-first-frame-" + std::to_string(getpid()));
    std::filesystem::remove_all(data);
    report(state, {SKYDIVE_EXECUTABLE, "--offline", "--seconds", "5", "--data-dir", data.string()});
    std::filesystem::remove_all(data);
}

BENCHMARK(BM_EmptySdlGlWindow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_SkydiveFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], kEmptyWindowFlag) == 0) return runEmptyWindow();
    g_self = std::filesystem::canonical("/proc/self/exe").string();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
