#pragma once
// Between two levels: at the landing the stars of the pad reached (brown 1,
// green 2, blue 3, gold 4) are shown and kept as the level's best; then the
// level map shows the stars of the levels so far and the level that comes
// next, until the next level loads. It fills the landing's wait and never
// lengthens it.

#include <array>
#include <string>

#include "platform/core/object_ref.hpp"
#include "platform/scene/component.hpp"

namespace platform {
class SceneObject;
class Text;
}  // namespace platform

namespace skydive {

class PlayerController;
enum class LandingPoint;

// The pad the skydiver glides to; the best one when more than one pulls.
LandingPoint reachedPad(const PlayerController& player);

class LevelMap : public platform::Component {
public:
    static constexpr int kRows = 4;           // levels shown, the one just played last
    static constexpr float kMapAfter = 1.8f;  // seconds of game time after the landing
    // The level's map canvas; `number` is the level being played, `nextPlace` where the next one is.
    static LevelMap& build(PlayerController& player, int number, std::string nextPlace);

    platform::ObjectRef<PlayerController> player;  // scene
    platform::ObjectRef<platform::SceneObject> starsPanel, mapPanel;
    platform::ObjectRef<platform::Text> starsLine, nextText;
    std::array<platform::ObjectRef<platform::Text>, kRows> rows;

    int number = 1;
    std::string nextPlace;

protected:
    void start() override;
    void update() override;

private:
    void showMap();

    int _completedAtStart = 0;
    bool _shown = false;
};

}  // namespace skydive
