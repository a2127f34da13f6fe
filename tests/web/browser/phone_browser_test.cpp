// The web build on a phone, in headless Chromium (390 x 844 at device pixel ratio 3, touch):
// the site that scripts/build-web.sh writes, served by a real tracker under /play/, plays a
// level on its autopilot and reports it; the canvas shows the scene; a reload keeps the
// player; the first touch starts the sound; a hidden tab pauses the client's session and a
// visible one resumes it; turned to landscape, the page lays out again and no HUD panel
// covers the skydiver.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <optional>
#include <set>
#include <sstream>
#include <thread>

#include "tests/support/file_contents.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/webdriver.hpp"
#include "tracker/config/config.hpp"
#include "tracker/service/server.hpp"
#include "tracker/store/store.hpp"

namespace {

constexpr std::int32_t kGameId = 7;
constexpr const char* kSecret = "phone-browser-key";

// Waits up to `seconds` for `done`, reading the page's console into `console` meanwhile.
bool waitUntil(testsupport::Browser& browser, std::vector<std::string>& console, int seconds,
               const std::function<bool()>& done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    for (;;) {
        for (std::string& line : browser.consoleLines()) console.push_back(std::move(line));
        if (done()) return true;
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
}

bool anyLine(const std::vector<std::string>& console, const std::string& text) {
    for (const std::string& line : console) {
        if (line.find(text) != std::string::npos) return true;
    }
    return false;
}

std::string joined(const std::vector<std::string>& console) {
    std::string all;
    for (const std::string& line : console) all += line + "\n";
    return all;
}

class PhoneBrowser : public ::testing::Test {
protected:
    // The site is built once for the suite, as a person builds it.
    static void SetUpTestSuite() {
        siteRoot = new testsupport::TempDir();
        const auto key = siteRoot->write("secret-key", std::string(kSecret) + "\n");
        ::chmod(key.c_str(), 0600);
        const auto log = siteRoot->path() / "build-web.log";
        const std::string command = std::string("'") + SKYDIVE_SOURCE_DIR + "/scripts/build-web.sh' '" +
                                    (siteRoot->path() / "site").string() + "' --game-id " +
                                    std::to_string(kGameId) + " --secret-key-file '" + key.string() + "' >'" +
                                    log.string() + "' 2>&1";
        buildStatus = std::system(command.c_str());
        buildLog = testsupport::readFile(log);
    }
    static void TearDownTestSuite() {
        delete siteRoot;
        siteRoot = nullptr;
    }

    void SetUp() override {
        ASSERT_EQ(buildStatus, 0) << "scripts/build-web.sh failed:\n" << buildLog;
        std::string error;
        store = tracker::Store::open(dir.path() / "tracker", tracker::Store::Mode::ReadWrite, &error);
        ASSERT_TRUE(store) << error;
        tracker::TrackerConfig config;
        config.games.push_back(tracker::defaultGame(kGameId, tracker::SecretKey(kSecret)));
        tracker::ServerOptions options;
        options.certDir = dir.path() / "tracker" / "certs";
        options.log = [](std::string_view) {};
        options.webRoot = siteRoot->path() / "site";
        server = std::make_unique<tracker::Server>(config, *store, options);
        ASSERT_TRUE(server->start(&error)) << error;
        startBrowser(390, 844);
    }
    // A phone of that many CSS pixels at pixel ratio 3, replacing the one open.
    void startBrowser(int width, int height) {
        browser.reset();
        testsupport::BrowserOptions phone;
        phone.webgl = true;
        phone.phone = true;
        phone.phoneWidth = width;
        phone.phoneHeight = height;
        std::string error;
        browser = testsupport::Browser::start(dir.path() / "chromium-profile", &error, phone);
        ASSERT_TRUE(browser) << error;
    }
    void TearDown() override {
        browser.reset();
        if (server) server->stop();
    }

    std::string play(const std::string& query) const {
        return "https://127.0.0.1:" + std::to_string(server->port()) + "/play/" + query;
    }

    // The players that reported a step of that name.
    std::set<std::int64_t> playersWithStep(const std::string& step) const {
        std::set<std::int64_t> players;
        for (const tracker::ProgressRow& row : store->progressSteps()) {
            if (row.step.stepName == step) players.insert(row.playerId);
        }
        return players;
    }

    // Initialize requests of every player.
    std::int64_t initializeCount() const {
        std::int64_t count = 0;
        for (const tracker::PlayerRow& row : store->players()) count += row.initializeCount;
        return count;
    }

    static inline testsupport::TempDir* siteRoot = nullptr;
    static inline int buildStatus = -1;
    static inline std::string buildLog;
    testsupport::TempDir dir;
    std::unique_ptr<tracker::Store> store;
    std::unique_ptr<tracker::Server> server;
    std::unique_ptr<testsupport::Browser> browser;
};

// The mean colour of rows [from, to) of the image.
std::array<double, 3> meanColour(const testsupport::PngImage& image, int from, int to) {
    std::array<double, 3> sum{};
    for (int y = from; y < to; ++y) {
        for (int x = 0; x < image.width; ++x) {
            const unsigned char* p = &image.rgba[(static_cast<std::size_t>(y) * image.width + x) * 4];
            for (int c = 0; c < 3; ++c) sum[c] += p[c];
        }
    }
    const double n = static_cast<double>(to - from) * image.width;
    for (double& v : sum) v /= n;
    return sum;
}

TEST_F(PhoneBrowser, PlaysALevelReportsItAndKeepsThePlayerAcrossAReload) {
    std::vector<std::string> console;
    ASSERT_TRUE(browser->open(play("?autopilot=1&levels=1"))) << browser->lastError();

    // The canvas fills the phone's screen at its pixel ratio.
    ASSERT_TRUE(waitUntil(*browser, console, 60, [&] { return anyLine(console, "Window: rendering"); }))
        << joined(console);
    const auto size = browser->execute(
        "const c = document.getElementById('canvas');"
        "return [c.width, c.height, window.innerWidth, window.innerHeight, window.devicePixelRatio];");
    ASSERT_TRUE(size && size->is_array() && size->size() == 5) << browser->lastError();
    EXPECT_EQ((*size)[0].get<double>(), (*size)[2].get<double>() * (*size)[4].get<double>());
    EXPECT_EQ((*size)[1].get<double>(), (*size)[3].get<double>() * (*size)[4].get<double>());
    EXPECT_GT((*size)[1].get<double>(), (*size)[0].get<double>()) << "portrait";

    // The scene is drawn: sky above and ground below, not one blank colour.
    std::this_thread::sleep_for(std::chrono::seconds(3));
    const auto canvas = browser->findOne("canvas");
    ASSERT_TRUE(canvas);
    const auto shot = testsupport::decodePng(browser->screenshot(*canvas));
    ASSERT_TRUE(shot && shot->width > 0 && shot->height > 0) << browser->lastError();
    const auto sky = meanColour(*shot, 0, shot->height / 10);
    const auto ground = meanColour(*shot, shot->height * 9 / 10, shot->height);
    const double apart =
        std::abs(sky[0] - ground[0]) + std::abs(sky[1] - ground[1]) + std::abs(sky[2] - ground[2]);
    EXPECT_GT(apart, 30.0) << "sky " << sky[0] << "," << sky[1] << "," << sky[2] << " ground " << ground[0]
                           << "," << ground[1] << "," << ground[2];
    EXPECT_GT(sky[2], sky[0]) << "the sky is blue";

    // The tracker stores the start and the first level for one new player.
    ASSERT_TRUE(waitUntil(*browser, console, 180, [&] {
        const auto started = playersWithStep("GameStart");
        const auto level = playersWithStep("L001");
        return started.size() == 1 && level == started;
    })) << joined(console);
    ASSERT_TRUE(waitUntil(*browser, console, 60, [&] { return anyLine(console, "levels completed"); }))
        << joined(console);
    EXPECT_TRUE(anyLine(console, "Ran ")) << joined(console);
    EXPECT_FALSE(anyLine(console, kSecret)) << "the key is never logged";
    ASSERT_EQ(store->players().size(), 1u);
    const std::int64_t player = store->players().front().id;
    ASSERT_EQ(initializeCount(), 1);

    // A reload starts the game again with what IndexedDB kept: the same player.
    ASSERT_TRUE(browser->reload()) << browser->lastError();
    ASSERT_TRUE(waitUntil(*browser, console, 120, [&] { return initializeCount() == 2; })) << joined(console);
    ASSERT_EQ(store->players().size(), 1u) << "the reload made a new player";
    EXPECT_EQ(store->players().front().id, player);
}

// Where the skydiver is across the screen (0 left, 1 right) and how many of its pixels
// show: the slate blue of its suit, looked for below the HUD's top third (whose banner
// has a similar colour).
struct SuitSeen {
    double x = 0.0;
    int pixels = 0;
};
SuitSeen skydiverOn(const testsupport::PngImage& image) {
    double sum = 0.0;
    int count = 0;
    for (int y = image.height / 3; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            const unsigned char* p = &image.rgba[(static_cast<std::size_t>(y) * image.width + x) * 4];
            const int r = p[0], g = p[1], b = p[2];
            if (r > 60 && r < 130 && b - r >= 25 && b - r <= 55 && g - r >= 5 && g - r <= 25) {
                sum += x;
                ++count;
            }
        }
    }
    return {count > 0 ? sum / count / image.width : 0.0, count};
}

// Unsteered, the skydiver's suit stays at the same share of the width to four decimals; after
// a drag of a third of the width it has been drawn 3 to 9 hundredths further right on a busy
// machine, depending on when the frame is taken.
constexpr double kMovedRight = 0.02;

TEST_F(PhoneBrowser, AFingerDraggedSidewaysSteersTheSkydiver) {
    std::vector<std::string> console;
    ASSERT_TRUE(browser->open(play("?seconds=600"))) << browser->lastError();
    // The quality the client settles on comes after its handshake and a measurement of the
    // frame rate, which a busy machine slows.
    ASSERT_TRUE(waitUntil(*browser, console, 180, [&] { return anyLine(console, "Window: rendering"); }))
        << joined(console);
    const auto canvas = browser->findOne("canvas");
    ASSERT_TRUE(canvas);
    const auto look = [&] {
        const auto shot = testsupport::decodePng(browser->screenshot(*canvas));
        return shot ? skydiverOn(*shot) : SuitSeen{};
    };
    // A player's run starts from the title: a tap on "Play" (the button's middle, at half the
    // width and 62 % of the height) once the client is ready and the title shows.
    const auto tapPlay = [&] { return browser->touchDrag(195, 523, 195, 523, 1, 50); };
    // Out of the plane and falling: the skydiver is on the screen.
    SuitSeen before;
    // Software WebGL beside a busy test run may take long to draw the level.
    ASSERT_TRUE(waitUntil(*browser, console, 180, [&] {
        if ((before = look()).pixels > 200) return true;
        tapPlay();
        std::this_thread::sleep_for(std::chrono::seconds(1));
        return false;
    })) << "no skydiver on the screen";
    std::this_thread::sleep_for(std::chrono::seconds(3));
    before = look();
    ASSERT_GT(before.pixels, 200) << "the skydiver left the screen";

    // The first finger, dragged right across a third of the screen; a slow machine may take
    // a while to draw where it went (under a sanitizer beside a full run, frames take long
    // and the engine's longest frame step holds game time back).
    // Ten moves: each is a round trip to the renderer, which software WebGL on a busy machine
    // keeps so long that the driver may give up on one (after 10 s); then the finger drags again.
    bool dragged = false;
    for (int attempt = 0; attempt < 3 && !dragged; ++attempt) {
        dragged = browser->touchDrag(195, 600, 325, 600, 10, 2000);
    }
    ASSERT_TRUE(dragged) << browser->lastError();
    SuitSeen right;
    EXPECT_TRUE(waitUntil(*browser, console, 60,
                          [&] {
                              right = look();
                              return right.pixels > 200 && right.x > before.x + kMovedRight;
                          }))
        << before.x << " -> " << right.x << " (" << right.pixels << " pixels)";
}

// The sound: a browser keeps an AudioContext suspended until the person touches the page; the
// first touch starts it.
TEST_F(PhoneBrowser, TheFirstTouchStartsTheSound) {
    std::vector<std::string> console;
    ASSERT_TRUE(browser->open(play("?seconds=600"))) << browser->lastError();
    const std::string stateScript =
        "const a = window.Module && Module.SDL2 && Module.SDL2.audioContext;"
        "return a ? a.state : 'none';";
    std::string state;
    const auto audioState = [&] {
        const auto s = browser->execute(stateScript);
        state = s && s->is_string() ? s->get<std::string>() : browser->lastError();
        return state;
    };
    ASSERT_TRUE(waitUntil(*browser, console, 60, [&] { return audioState() != "none"; }))
        << "no sound device opened\n"
        << joined(console);
    EXPECT_EQ(state, "suspended") << "sound before any touch";
    ASSERT_TRUE(browser->touchDrag(195, 600, 200, 600, 2, 100)) << browser->lastError();
    EXPECT_TRUE(waitUntil(*browser, console, 10, [&] { return audioState() == "running"; })) << state;
}

// One "Layout: ..." line of the game (--print-layout): rectangles in the screen's pixels,
// left bottom right top, origin bottom-left.
struct Rect {
    double left = 0, bottom = 0, right = 0, top = 0;
    bool overlaps(const Rect& o) const {
        return left < o.right && o.left < right && bottom < o.top && o.bottom < top;
    }
};
struct Layout {
    int width = 0;
    int height = 0;
    Rect skydiver;
    std::vector<std::pair<std::string, Rect>> panels;
};
std::optional<Layout> parseLayout(const std::string& line) {
    const std::size_t at = line.find("Layout: screen ");
    if (at == std::string::npos) return std::nullopt;
    std::string rest = line.substr(at + 15);
    Layout layout;
    char x = 0;
    std::istringstream head(rest);
    if (!(head >> layout.width >> x >> layout.height) || x != 'x') return std::nullopt;
    bool diver = false;
    for (std::size_t from = rest.find("; "); from != std::string::npos;) {
        const std::size_t to = rest.find("; ", from + 2);
        std::istringstream part(
            rest.substr(from + 2, to == std::string::npos ? std::string::npos : to - from - 2));
        std::string name;
        Rect r;
        if (!(part >> name >> r.left >> r.bottom >> r.right >> r.top)) return std::nullopt;
        if (name == "skydiver") {
            layout.skydiver = r;
            diver = true;
        } else {
            layout.panels.emplace_back(name, r);
        }
        from = to;
    }
    if (!diver) return std::nullopt;
    return layout;
}

// The phone turned on its side: 844 x 390 CSS pixels at pixel ratio 3. The canvas follows,
// the scene is drawn, and in every frame the game reports during the fall, each HUD panel
// it draws lies clear of the box of the skydiver's meshes on screen.
TEST_F(PhoneBrowser, InLandscapeTheHudNeverCoversTheSkydiver) {
    startBrowser(844, 390);
    std::vector<std::string> console;
    ASSERT_TRUE(browser->open(play("?autopilot=1&print-layout=1&seconds=600"))) << browser->lastError();
    std::vector<Layout> layouts;
    const auto collect = [&](std::size_t want) {
        return waitUntil(*browser, console, 300, [&] {
            layouts.clear();
            for (const std::string& line : console) {
                if (auto layout = parseLayout(line)) layouts.push_back(*layout);
            }
            return layouts.size() >= want;
        });
    };
    // Software WebGL beside a busy test run may take minutes to reach the fall.
    ASSERT_TRUE(collect(1)) << joined(console);

    const auto size = browser->execute(
        "const c = document.getElementById('canvas');"
        "return [c.width, c.height, window.innerWidth, window.innerHeight, window.devicePixelRatio];");
    ASSERT_TRUE(size && size->is_array() && size->size() == 5) << browser->lastError();
    EXPECT_EQ((*size)[0].get<double>(), (*size)[2].get<double>() * (*size)[4].get<double>());
    EXPECT_EQ((*size)[1].get<double>(), (*size)[3].get<double>() * (*size)[4].get<double>());
    EXPECT_GT((*size)[0].get<double>(), (*size)[1].get<double>()) << "landscape";

    // The skydiver as drawn: its suit's pixels on a screenshot lie in the box the game reports.
    const auto canvas = browser->findOne("canvas");
    ASSERT_TRUE(canvas);
    const auto shot = testsupport::decodePng(browser->screenshot(*canvas));
    ASSERT_TRUE(shot && shot->width > shot->height) << browser->lastError();
    const auto sky = meanColour(*shot, 0, shot->height / 10);
    EXPECT_GT(sky[2], sky[0]) << "the sky is blue";
    const SuitSeen suit = skydiverOn(*shot);
    ASSERT_TRUE(collect(layouts.size() + 1)) << joined(console);
    const Layout& then = layouts.back();
    EXPECT_GT(suit.pixels, 200) << "no skydiver to be seen on the screen";
    if (suit.pixels > 200) {
        // The follow camera keeps the skydiver about where it was a few frames apart.
        EXPECT_GT(suit.x, then.skydiver.left / then.width - 0.05);
        EXPECT_LT(suit.x, then.skydiver.right / then.width + 0.05);
    }
    ASSERT_TRUE(collect(12)) << joined(console);

    for (const Layout& layout : layouts) {
        SCOPED_TRACE(::testing::Message()
                     << "screen " << layout.width << " x " << layout.height << ", skydiver "
                     << layout.skydiver.left << " " << layout.skydiver.bottom << " " << layout.skydiver.right
                     << " " << layout.skydiver.top);
        // The game's screen is the canvas, or fewer pixels of its shape where the client's
        // quality setting renders less and scales up.
        EXPECT_LE(layout.width, (*size)[0].get<double>());
        EXPECT_NEAR(static_cast<double>(layout.width) / layout.height,
                    (*size)[0].get<double>() / (*size)[1].get<double>(), 0.01);
        // On the screen, not off an edge.
        EXPECT_GT(layout.skydiver.right, layout.skydiver.left);
        EXPECT_GE(layout.skydiver.left, 0.0);
        EXPECT_LE(layout.skydiver.right, layout.width);
        EXPECT_GE(layout.skydiver.bottom, 0.0);
        EXPECT_LE(layout.skydiver.top, layout.height);
        for (const auto& [name, panel] : layout.panels) {
            EXPECT_FALSE(panel.overlaps(layout.skydiver))
                << name << " " << panel.left << " " << panel.bottom << " " << panel.right << " " << panel.top;
        }
    }
    // The count's panel is on the screen for the whole fall.
    EXPECT_TRUE(std::any_of(layouts.begin(), layouts.end(), [](const Layout& l) {
        return std::any_of(l.panels.begin(), l.panels.end(),
                           [](const auto& p) { return p.first == "CountPanel"; });
    }));
}

TEST_F(PhoneBrowser, AHiddenTabPausesTheSessionAndAVisibleOneResumesIt) {
    std::vector<std::string> console;
    ASSERT_TRUE(browser->open(play("?debug-log=1&seconds=120"))) << browser->lastError();
    // The client has its player (the tracker's answer has arrived, not only the request).
    ASSERT_TRUE(waitUntil(*browser, console, 120, [&] {
        return anyLine(console, "Initialization completed!");
    })) << joined(console);
    ASSERT_EQ(initializeCount(), 1);
    ASSERT_FALSE(anyLine(console, "OnApplicationPause: True")) << joined(console);

    const std::string game = browser->currentTab();
    const auto other = browser->newTab();
    ASSERT_TRUE(other) << browser->lastError();
    ASSERT_TRUE(browser->switchToTab(*other));
    std::this_thread::sleep_for(std::chrono::seconds(2));
    ASSERT_TRUE(browser->closeTab()) << browser->lastError();
    ASSERT_TRUE(browser->switchToTab(game));
    const auto state = browser->execute("return document.visibilityState;");
    EXPECT_TRUE(state && *state == "visible") << (state ? state->dump() : browser->lastError());
    // The pause reaches the client (which reports the session so far to the tracker) and
    // the resume follows once the tab is visible again.
    ASSERT_TRUE(waitUntil(*browser, console, 30, [&] {
        return anyLine(console, "OnApplicationPause: True");
    })) << joined(console);
    EXPECT_TRUE(waitUntil(*browser, console, 30, [&] { return !store->sessions().empty(); }))
        << "no session reported\n"
        << joined(console);
    EXPECT_TRUE(waitUntil(*browser, console, 30, [&] {
        return anyLine(console, "OnApplicationPause: False");
    })) << joined(console);
    EXPECT_TRUE(anyLine(console, "Paused,")) << joined(console);
}

}  // namespace
