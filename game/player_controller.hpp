#pragma once
// The skydiver: falls and drifts forward on its own; while the pointer is held,
// pointer movement steers it inside a window around its path. Outfit items
// change its clothes and count up, enemies are knocked away and count down, a
// bag shows the parachute bag. "Ground" ends the fall: the parachute opens and
// the skydiver glides to the landing point the count chose. "EndGround" is the
// landing: it turns round, dances, and 4 seconds later the next level loads
// (1, 2, 3, then 1 again). The scene sets every field marked "scene".

#include <cstdint>
#include <string_view>
#include <vector>

#include <glm/vec3.hpp>

#include "platform/core/object_ref.hpp"
#include "platform/scene/component.hpp"

namespace platform {
class Animator;
class SceneObject;
}  // namespace platform

namespace skydive {

using ObjectLink = platform::ObjectRef<platform::SceneObject>;

// The landing point a count leads to.
enum class LandingPoint { None, A, B, C, D };
LandingPoint landingPointFor(std::int32_t counter);
float glideSpeed(LandingPoint point);  // units per second; 0 for None

class PlayerController : public platform::Component {
public:
    float mouseSpeedX = 0.0f;     // scene: units per second per unit of "Mouse X"
    float mouseSpeedY = 0.0f;     // scene: units per second per unit of "Mouse Y" (along Z)
    float movementSpeedY = 0.0f;  // scene: fall speed, units per second
    float movementSpeedZ = 0.0f;  // scene: forward drift, units per second
    float mouseX = 0.0f;
    float mouseY = 0.0f;
    // Steering window: currentPos.x - xLimitMin .. currentPos.x + xLimitMax, the same along Z.
    float xLimitMax = 0.0f;
    float xLimitMin = 0.0f;
    float zLimitMax = 0.0f;
    float zLimitMin = 0.0f;
    glm::vec3 characterPosition{0.0f};
    glm::vec3 currentPos{0.0f};  // centre of the steering window
    glm::vec3 PointA{0.0f}, PointB{0.0f}, PointC{0.0f}, PointD{0.0f};
    std::int32_t counter = 0;     // items collected minus twice the enemies hit
    std::int32_t çantaIndex = 0;  // scene: next child of çanta shown at "Ground"
    std::int32_t paracIndex = 0;  // scene: own child shown at "Bag"
    ObjectLink parac;             // scene: the parachute, with a skinned mesh and blend shapes
    ObjectLink çanta;             // scene: the bag opened at "Ground"
    ObjectLink ruzgarFx;          // scene: wind shown while falling
    ObjectLink Player;            // scene: the character model, turned round at the landing
    ObjectLink particleSystem;    // scene: celebration shown at the landing
    ObjectLink pervane, cubuk;    // scene: props that spin all the time
    ObjectLink balta;             // scene: a prop that swings all the time
    ObjectLink PositionA, PositionB, PositionC, PositionD;  // scene: landing markers
    bool isGround = false;  // the free fall has ended; the follow camera reads it
    bool Anoktasi = false, Bnoktasi = false, Cnoktasi = false, Dnoktasi = false;
    bool isRight = true;                           // the swinging prop moves in its positive direction
    platform::ObjectRef<platform::Animator> anim;  // scene
    // scene: the alternative pieces worn, three of each kind by default.
    std::vector<ObjectLink> arrayAyakPlayer, arrayBluzPlayer, arrayShortPlayer, arrayDonPlayer;
    std::int32_t ayakname = 0, shortname = 0, bluzname = 0, donname = 0;

    // The level end: first completed level once per install, progress step
    // stopped with status 1, next level 4 seconds later.
    void NextLevel();

    static constexpr float kPropSpinDegrees = 1.5f;   // per frame
    static constexpr float kPropSwingDegrees = 0.5f;  // per frame
    static constexpr float kEnemyForce = 3000.0f;     // along the skydiver's forward axis
    static constexpr float kEnemyLifetime = 2.0f;     // seconds after the hit
    static constexpr float kNextLevelDelay = 4.0f;    // seconds after the landing
    static constexpr const char* kFirstLevelCompletedKey = "firstLevelCompleted";

protected:
    void start() override;
    void update() override;
    void onTriggerEnter(platform::Collider& other) override;

private:
    void spinAndSwingProps();
    void fall(float dt);
    void steer(float dt);
    void glide(float dt);

    void onBag(platform::SceneObject& bag);
    void onEnemy(platform::SceneObject& enemy);
    void onGround();
    void onItem(platform::SceneObject& item, std::vector<ObjectLink>& pieces, std::int32_t& shownIndex);
    void onEndGround();
    void play(std::string_view state);
};

}  // namespace skydive
