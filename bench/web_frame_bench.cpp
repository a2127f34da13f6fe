// The web build next to the native one, in one run: a level's frames on the autopilot in
// headless Chromium (WebGL 2 in SwiftShader) and in the skydive executable on a private Xvfb
// (llvmpipe), at the same drawable size (the phone's 390 x 844 CSS pixels at pixel ratio 3,
// then at 1), both offline so the client's live tuning keeps the quality it starts with; the
// time from the page's navigation to its first drawn frame; the site's compressed size next
// to the stripped native executable. Each frame's own time is measured without the wait
// between frames on both sides (the page's skydiveFrameStats, the window loop's frame work),
// and from one frame's end to the next one's: WebGL draws in Chromium's GPU process after the
// frame's code has returned, so the ratio is the one of the frame-to-frame times.
//
// Then, at 1170 x 2532, where a frame's time goes: the passes left out one at a time on
// both sides (the page's WebGL calls wrapped by a script, the native GL calls by a preloaded
// library, web_frame_bench_passes/), down to a frame that only clears and presents.
//
//   build/release/bench/web_frame_bench [--seconds S] [--pass-seconds S]
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/child_process.hpp"
#include "tests/support/file_contents.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/test_display.hpp"
#include "tests/support/webdriver.hpp"
#include "tracker/config/config.hpp"
#include "tracker/service/server.hpp"
#include "tracker/store/store.hpp"

namespace {

constexpr int kSettleFrames = 60;  // the first frames upload the level's meshes and texts

struct Quantiles {
    double p50 = 0.0;
    double p90 = 0.0;
    std::size_t count = 0;
};

Quantiles quantiles(std::vector<double> ms, std::size_t settle = kSettleFrames) {
    if (ms.size() > settle) ms.erase(ms.begin(), ms.begin() + static_cast<long>(settle));
    Quantiles q;
    q.count = ms.size();
    if (ms.empty()) return q;
    std::sort(ms.begin(), ms.end());
    q.p50 = ms[ms.size() / 2];
    q.p90 = ms[std::min(ms.size() - 1, ms.size() * 9 / 10)];
    return q;
}

// Bytes a shell command prints as one number.
double numberFrom(const std::string& command) {
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return -1.0;
    double value = -1.0;
    if (std::fscanf(pipe, "%lf", &value) != 1) value = -1.0;
    pclose(pipe);
    return value;
}

std::string quoted(const std::filesystem::path& path) { return "'" + path.string() + "'"; }

struct Side {
    Quantiles frames;       // each frame's own time
    Quantiles intervals;    // frame end to frame end
    std::string rendering;  // the "Window: rendering at" line
};

// The native side's "Frame work ms: OWN interval ms: INTERVAL" lines, and its
// "Window: rendering at" line, from the log of a run.
struct FrameLine {
    double own = 0.0;
    double interval = 0.0;
};
void readNativeLog(const std::string& text, const std::function<void(const FrameLine&)>& onFrame,
                   const std::function<void(const std::string&)>& onOther) {
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(at, end - at);
        FrameLine frame;
        if (std::sscanf(line.c_str(), "Frame work ms: %lf interval ms: %lf", &frame.own, &frame.interval) ==
            2) {
            onFrame(frame);
        } else {
            onOther(line);
        }
        at = end + 1;
    }
}

// The skydive executable in a window of the drawable size on its own Xvfb, on the autopilot:
// one level, or `levels` 0 to play on for the whole time. `environment` goes before the command.
std::string runNative(int width, int height, int seconds, int levels, const std::string& environment,
                      const std::string& name, const testsupport::TempDir& dir) {
    const testsupport::ScreenOfSize screen(width, height);
    if (!screen.problem().empty()) {
        std::fprintf(stderr, "%s\n", screen.problem().c_str());
        return {};
    }
    const auto data = dir.path() / name;
    std::filesystem::create_directories(data);
    const auto log = dir.path() / (name + ".log");
    setenv("SKYDIVE_BENCH_WINDOW", (std::to_string(width) + "x" + std::to_string(height)).c_str(), 1);
    const std::string command = environment + " '" + SKYDIVE_EXECUTABLE + "' --offline --autopilot" +
                                (levels > 0 ? " --levels " + std::to_string(levels) : "") + " --seconds " +
                                std::to_string(seconds) + " --data-dir " + quoted(data) + " >" + quoted(log) +
                                " 2>&1";
    const int status = std::system(command.c_str());
    unsetenv("SKYDIVE_BENCH_WINDOW");
    if (status != 0) std::fprintf(stderr, "native run: status %d\n", status);
    return testsupport::readFile(log);
}

Side nativeLevel(int width, int height, int seconds, const testsupport::TempDir& dir) {
    Side side;
    std::vector<double> ms;
    std::vector<double> intervals;
    readNativeLog(
        runNative(width, height, seconds, 1, "", "native-" + std::to_string(width), dir),
        [&](const FrameLine& f) {
            ms.push_back(f.own);
            if (f.interval > 0.0) intervals.push_back(f.interval);
        },
        [&](const std::string& line) {
            if (line.find("Window: rendering at") != std::string::npos) side.rendering = line;
        });
    side.frames = quantiles(std::move(ms));
    side.intervals = quantiles(std::move(intervals));
    return side;
}

struct WebRun {
    Side side;
    double firstFrameMs = -1.0;
};

// The site in headless Chromium as a phone of 390 x 844 CSS pixels at `ratio`.
WebRun webLevel(double ratio, int seconds, const testsupport::TempDir& dir, int port) {
    WebRun run;
    std::string error;
    testsupport::BrowserOptions phone;
    phone.webgl = true;
    phone.phone = true;
    phone.pixelRatio = ratio;
    auto browser =
        testsupport::Browser::start(dir.path() / ("chromium-" + std::to_string(ratio)), &error, phone);
    if (!browser) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return run;
    }
    const std::string url =
        "https://127.0.0.1:" + std::to_string(port) + "/play/?autopilot=1&levels=1&offline=1";
    if (!browser->open(url)) {
        std::fprintf(stderr, "%s\n", browser->lastError().c_str());
        return run;
    }
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < until) {
        for (const std::string& line : browser->consoleLines()) {
            if (line.find("Window: rendering at") != std::string::npos) run.side.rendering = line;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
    const auto stats = browser->execute("return window.skydiveFrameStats;");
    if (!stats || !stats->is_object()) {
        std::fprintf(stderr, "no frame statistics: %s\n", browser->lastError().c_str());
        return run;
    }
    run.firstFrameMs = stats->value("firstFrameMs", -1.0);
    const auto series = [&](const char* name) {
        std::vector<double> ms;
        for (const auto& v : stats->at(name)) ms.push_back(v.get<double>());
        // The page keeps the last frames only: the settling frames are gone once it wrapped.
        if (stats->value("frames", 0) > static_cast<int>(ms.size()) + 1)
            ms.insert(ms.begin(), kSettleFrames, 0.0);
        return quantiles(std::move(ms));
    };
    run.side.frames = series("frameMs");
    run.side.intervals = series("intervalMs");
    return run;
}

// The passes a frame is made of, left out one at a time (and all of them: the clear and the
// browser's present alone), each measured on both sides at the phone's full pixel ratio.
struct PassCase {
    const char* label;
    const char* skip;  // as the native side's skip file and the page's skydiveSkipDraws take it
};
// "light", "pattern" and "haze" draw everything but shade the meshes unlit, without the
// ground's patches or without the haze: what those terms of the mesh shading cost.
constexpr PassCase kPassCases[] = {
    {"everything", "none"},
    {"no sky", "sky"},
    {"no meshes (ground, clouds, props)", "mesh"},
    {"meshes unlit (no light, no patches)", "light"},
    {"meshes without the ground's patches", "pattern"},
    {"meshes without the haze", "haze"},
    {"no world quads (particles, sprites)", "world"},
    {"no HUD (canvas images, texts)", "ui"},
    {"clear and present only", "all"},
};

// The page's WebGL calls wrapped as the native side's preloaded library wraps them: the
// program in use tells the sky, meshes and quads apart, the depth test world quads from the
// canvas'. Prototype methods are looked up at each call, so this works on a running game.
constexpr const char* kSkipDrawsScript = R"(
if (!window.skydiveSkipState) {
  const P = WebGL2RenderingContext.prototype;
  const state = window.skydiveSkipState = { pass: "none", depthTest: false, kinds: new Map() };
  window.skydiveSkipDraws = "none";
  const useProgram = P.useProgram, enable = P.enable, disable = P.disable, drawArrays = P.drawArrays;
  P.useProgram = function (p) {
    let kind = p ? state.kinds.get(p) : "none";
    if (!kind) {
      kind = this.getUniformLocation(p, "uZenith") ? "sky" : this.getUniformLocation(p, "uOutline") ? "quad" : "mesh";
      state.kinds.set(p, kind);
    }
    state.pass = kind;
    return useProgram.call(this, p);
  };
  P.enable = function (c) { if (c === this.DEPTH_TEST) state.depthTest = true; return enable.call(this, c); };
  P.disable = function (c) { if (c === this.DEPTH_TEST) state.depthTest = false; return disable.call(this, c); };
  const skips = function (what) {
    const list = "," + window.skydiveSkipDraws + ",";
    return list.includes(",all,") || list.includes("," + what + ",");
  };
  P.drawArrays = function (m, f, n) {
    if (skips(state.pass === "quad" ? (state.depthTest ? "world" : "ui") : state.pass)) return;
    return drawArrays.call(this, m, f, n);
  };
  // The mesh program's only int, float and vec2 uniforms: lit or not, the patches' strength,
  // the haze.
  const uniform1i = P.uniform1i, uniform1f = P.uniform1f, uniform2f = P.uniform2f;
  P.uniform1i = function (l, x) {
    return uniform1i.call(this, l, state.pass === "mesh" && skips("light") ? 0 : x);
  };
  P.uniform1f = function (l, x) {
    return uniform1f.call(this, l, state.pass === "mesh" && skips("pattern") ? 0 : x);
  };
  P.uniform2f = function (l, x, y) {
    return uniform2f.call(this, l, x, state.pass === "mesh" && skips("haze") ? 0 : y);
  };
}
const c = document.getElementById("canvas");
const gl = c.getContext("webgl2");
return { attributes: gl ? gl.getContextAttributes() : null, width: c.width, height: c.height,
         cssWidth: c.clientWidth, cssHeight: c.clientHeight };
)";

// Each pass case in one page, frame to frame p50 of the case's own frames. The cases take
// turns a second at a time, `seconds` rounds, so the level's changing view (the fall, the
// next level) and the machine's changing load fall on all of them alike.
std::vector<Quantiles> webPasses(int seconds, const testsupport::TempDir& dir, int port) {
    std::vector<Quantiles> out;
    std::string error;
    testsupport::BrowserOptions phone;
    phone.webgl = true;
    phone.phone = true;
    auto browser = testsupport::Browser::start(dir.path() / "chromium-passes", &error, phone);
    if (!browser) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return out;
    }
    if (!browser->open("https://127.0.0.1:" + std::to_string(port) + "/play/?autopilot=1&offline=1&seconds=" +
                       std::to_string(seconds * static_cast<int>(std::size(kPassCases)) + 120))) {
        std::fprintf(stderr, "%s\n", browser->lastError().c_str());
        return out;
    }
    // The level drawn for a while first.
    std::this_thread::sleep_for(std::chrono::seconds(10));
    const auto canvas = browser->execute(kSkipDrawsScript);
    if (canvas && canvas->is_object())
        std::printf("  the page's canvas and WebGL context: %s\n", canvas->dump().c_str());
    std::vector<std::vector<double>> perCase(std::size(kPassCases));
    for (int round = 0; round < seconds; ++round) {
        for (std::size_t i = 0; i < std::size(kPassCases); ++i) {
            browser->execute("window.skydiveSkipDraws = arguments[0];",
                             nlohmann::json::array({kPassCases[i].skip}));
            const auto before = browser->execute("return window.skydiveFrameStats.frames;");
            std::this_thread::sleep_for(std::chrono::seconds(1));
            const auto stats = browser->execute("return window.skydiveFrameStats;");
            if (!before || !stats || !stats->is_object()) continue;
            const auto& intervals = stats->at("intervalMs");
            const long fresh = stats->value("frames", 0L) - before->get<long>();
            // The case's own frames, less the few that straddled the switch.
            const long from = std::max(0L, static_cast<long>(intervals.size()) - fresh + 3);
            for (long k = from; k < static_cast<long>(intervals.size()); ++k)
                perCase[i].push_back(intervals[k].get<double>());
        }
    }
    for (std::vector<double>& ms : perCase) out.push_back(quantiles(std::move(ms), 0));
    return out;
}

// The same cases in one native run, taking turns a second at a time as the page does: the
// preloaded library reads the cases from a file at each frame and notes each change in the
// log, so each frame counts for the case it was drawn in.
std::vector<Side> nativePasses(int seconds, const testsupport::TempDir& dir) {
    const auto choose = [&](const char* skip) { return dir.write("skip-draws", std::string(skip) + "\n"); };
    const auto file = choose("none");
    constexpr int kSettleSeconds = 10;
    const int cases = static_cast<int>(std::size(kPassCases));
    std::string log;
    std::thread game([&] {
        log = runNative(1170, 2532, kSettleSeconds + seconds * cases + 5, 0,
                        "LD_PRELOAD='" SKYDIVE_SKIP_DRAWS "' SKYDIVE_SKIP_DRAWS_FILE=" + quoted(file),
                        "native-passes", dir);
    });
    std::this_thread::sleep_for(std::chrono::seconds(kSettleSeconds));
    for (int round = 0; round < seconds; ++round) {
        for (const PassCase& c : kPassCases) {
            choose(c.skip);
            std::this_thread::sleep_for(std::chrono::seconds(1));
        }
    }
    choose("settled");  // the frames after the last turn count for no case
    game.join();

    std::vector<std::vector<double>> own(std::size(kPassCases));
    std::vector<std::vector<double>> intervals(std::size(kPassCases));
    int current = -1;
    int sinceSwitch = 0;
    readNativeLog(
        log,
        [&](const FrameLine& f) {
            // The case's own frames, less the few that straddled the switch.
            if (current < 0 || ++sinceSwitch <= 3) return;
            own[static_cast<std::size_t>(current)].push_back(f.own);
            if (f.interval > 0.0) intervals[static_cast<std::size_t>(current)].push_back(f.interval);
        },
        [&](const std::string& line) {
            if (line.rfind("Skip draws: ", 0) != 0) return;
            const std::string skip = line.substr(12);
            current = -1;
            sinceSwitch = 0;
            for (std::size_t i = 0; i < std::size(kPassCases); ++i) {
                if (skip == kPassCases[i].skip) current = static_cast<int>(i);
            }
        });
    std::vector<Side> out;
    for (std::size_t i = 0; i < std::size(kPassCases); ++i) {
        Side side;
        side.frames = quantiles(std::move(own[i]), 0);
        side.intervals = quantiles(std::move(intervals[i]), 0);
        out.push_back(side);
    }
    return out;
}

void print(const char* label, const Side& side) {
    std::printf(
        "  %-8s frame to frame p50 %7.2f ms  p90 %7.2f ms;  own time p50 %7.2f ms  p90 %7.2f ms"
        "  (%zu frames)  %s\n",
        label, side.intervals.p50, side.intervals.p90, side.frames.p50, side.frames.p90, side.frames.count,
        side.rendering.empty() ? "rendered at the drawable size" : side.rendering.c_str());
}

}  // namespace

int main(int argc, char** argv) {
    int seconds = 25;
    int passSeconds = 12;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--seconds") == 0) seconds = std::max(5, std::atoi(argv[i + 1]));
        if (std::strcmp(argv[i], "--pass-seconds") == 0) passSeconds = std::max(3, std::atoi(argv[i + 1]));
    }
    const testsupport::TempDir dir;
    const auto site = dir.path() / "site";
    const auto key = dir.write("secret-key", "web-frame-bench-key\n");
    ::chmod(key.c_str(), 0600);
    std::printf("building the site...\n");
    std::fflush(stdout);
    const std::string build = std::string("'") + SKYDIVE_SOURCE_DIR + "/scripts/build-web.sh' " +
                              quoted(site) + " --game-id 1 --secret-key-file " + quoted(key) + " >" +
                              quoted(dir.path() / "build-web.log") + " 2>&1";
    if (std::system(build.c_str()) != 0) {
        std::fprintf(stderr, "scripts/build-web.sh failed:\n%s\n",
                     testsupport::readFile(dir.path() / "build-web.log").c_str());
        return 1;
    }

    std::string error;
    auto store = tracker::Store::open(dir.path() / "tracker", tracker::Store::Mode::ReadWrite, &error);
    if (!store) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    tracker::TrackerConfig config;
    config.games.push_back(tracker::defaultGame(1, tracker::SecretKey("web-frame-bench-key")));
    tracker::ServerOptions options;
    options.certDir = dir.path() / "tracker" / "certs";
    options.log = [](std::string_view) {};
    options.webRoot = site;
    tracker::Server server(config, *store, options);
    if (!server.start(&error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }

    // Size: every file of the site gzip -9 on its own (as a server sends them), next to
    // the native executable stripped.
    const double siteGzip = numberFrom("cd " + quoted(site) +
                                       " && for f in $(find . -type f); do gzip -9 -c \"$f\"; done | wc -c");
    const double siteRaw = numberFrom("du -sb --apparent-size " + quoted(site) + " | cut -f1");
    const auto stripped = dir.path() / "skydive-stripped";
    const double native = numberFrom(std::string("strip -o ") + quoted(stripped) + " '" + SKYDIVE_EXECUTABLE +
                                     "' && stat -c %s " + quoted(stripped));

    struct Case {
        double ratio;
        int width;
        int height;
    };
    const Case cases[] = {{3.0, 1170, 2532}, {1.0, 390, 844}};
    std::printf("A level on the autopilot, %d s a side, offline (no live tuning from a tracker):\n", seconds);
    double firstFrameMs = -1.0;
    for (const Case& c : cases) {
        const WebRun web = webLevel(c.ratio, seconds, dir, server.port());
        const Side nat = nativeLevel(c.width, c.height, seconds, dir);
        if (c.ratio == 3.0) firstFrameMs = web.firstFrameMs;
        std::printf("%d x %d (390 x 844 CSS at pixel ratio %.0f):\n", c.width, c.height, c.ratio);
        print("web", web.side);
        print("native", nat);
        // Both wait for the next 60 Hz frame when they are done sooner (a floor of 16.7 ms):
        // the native frame's own time says how far below that floor it is.
        if (nat.intervals.p50 > 0.0 && nat.frames.p50 > 0.0) {
            std::printf(
                "  web / native frame to frame: p50 %.2fx  p90 %.2fx  (goal: within 2x); "
                "web frame to frame / native own time: p50 %.2fx\n",
                web.side.intervals.p50 / nat.intervals.p50, web.side.intervals.p90 / nat.intervals.p90,
                web.side.intervals.p50 / nat.frames.p50);
        }
    }
    // Where a frame's time goes at 1170 x 2532: each pass left out in turn, on both sides.
    std::printf(
        "1170 x 2532, passes left out one at a time, %d s each (web: in one page, taking turns a second "
        "at a time; native: the same in one run), frame to frame p50, native also its own "
        "time:\n",
        passSeconds);
    const std::vector<Quantiles> webCases = webPasses(passSeconds, dir, server.port());
    const std::vector<Side> nativeCases = nativePasses(passSeconds, dir);
    for (std::size_t i = 0; i < std::size(kPassCases); ++i) {
        const double web = i < webCases.size() ? webCases[i].p50 : 0.0;
        const Side nat = i < nativeCases.size() ? nativeCases[i] : Side{};
        std::printf("  %-36s web %7.2f ms   native %7.2f ms (own %6.2f ms)   web / native %.2fx\n",
                    kPassCases[i].label, web, nat.intervals.p50, nat.frames.p50,
                    nat.intervals.p50 > 0.0 ? web / nat.intervals.p50 : 0.0);
    }
    std::printf("page load to first drawn frame: %.2f s (goal: under 1.5 s)\n", firstFrameMs / 1000.0);
    std::printf(
        "site: %.2f MB gzip -9 (%.2f MB uncompressed); stripped native executable %.2f MB; "
        "site / native %.2fx (goal: site under 6 MB)\n",
        siteGzip / 1e6, siteRaw / 1e6, native / 1e6, siteGzip / native);
    server.stop();
    return 0;
}
