// minimal-game: a second game on the studio's SDK, run headless on the virtual clock. The
// boot scene holds the client's controller; the one level starts its progress and is won
// three seconds later; the run ends once the tracker has the level, or after SECONDS of game
// time (two minutes unless given).
//   minimal-game TRACKER_URL CA_FILE SECRET_KEY_FILE DATA_DIR [SECONDS]
#include <charconv>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include <nuvix/gm.hpp>
#include <nuvix/platform.hpp>
#include <nuvix/toolkit.hpp>

using NuvixGM::NvxGm;

namespace {

constexpr int kGameId = 2;  // this game's id at the tracker
bool g_levelWon = false;

void buildBoot(const NuvixGM::NvxGmControllerSettings& settings) {
    platform::SceneObject::create("NvxGm").addComponent<NuvixGames::NvxGmController>(settings);
    // Ready also after the offline fallback: the level need not wait for the tracker.
    NuvixGM::NvxGmControllerBase::DoAfterInitialized([] { platform::SceneLoader::loadScene(1); });
}

void buildLevel() {
    NvxGm::PlayerProgress()->StartProgress();
    toolkit::Timer::startTimer(platform::SceneObject::create("Level"), 3.0f, 0.0f, [] {
        NvxGm::PlayerProgress()->StopProgress(1);
        g_levelWon = true;
    });
}

// A run's length in whole seconds, 1 to 3600.
std::optional<int> secondsFrom(std::string_view text) {
    int seconds = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
    if (error != std::errc() || end != text.data() + text.size() || seconds < 1 || seconds > 3600)
        return std::nullopt;
    return seconds;
}

// The tracker has accepted every finished report, the level's among them.
bool levelDelivered() { return g_levelWon && NvxGm::AllDelivered(); }

}  // namespace

int main(int argc, char** argv) {
    const std::optional<int> seconds = argc == 5 ? 120 : argc == 6 ? secondsFrom(argv[5]) : std::nullopt;
    if (!seconds) {
        std::cerr << "usage: minimal-game TRACKER_URL CA_FILE SECRET_KEY_FILE DATA_DIR [SECONDS (1-3600)]\n";
        return 2;
    }
    NuvixGM::NvxGmControllerSettings settings{kGameId, "", {}};
    std::ifstream keyFile(argv[3]);
    if (!std::getline(keyFile, settings.secretKey))
        std::cerr << "minimal-game: no secret key in " << argv[3] << "\n";

    platform::EngineConfig config;  // the virtual clock: a headless run
    config.prefs = platform::SqlitePreferenceStore::open(argv[4]);
    config.http.extraCaFile = argv[2];
    platform::Engine engine(std::move(config));
    platform::Social::setSdk(std::make_unique<platform::DesktopSocialSdk>(argv[4]));  // app events to a file
    platform::Application::setIdentifier("com.example.minimalgame");
    platform::Application::setVersion("1.0.0");

    engine.scenes().registerScene(0, "Boot", [settings] { buildBoot(settings); });
    engine.scenes().registerScene(1, "Level", buildLevel);
    NuvixGM::AddStartHooks(engine);
    NvxGm::SetNvxGmTrackerUrl(argv[1]);
    engine.loadFirstScene(0);

    const bool delivered = engine.stepUntil(levelDelivered, *seconds * 60);  // 60 frames a second
    engine.sendQuit();
    std::cerr << "client: " << NvxGm::DescribeState() << "\n";  // "initialized, player 7, ..."

    return delivered ? 0 : 1;
}
