/*
 * Builds a small scene around one player controller, so tests can check its reactions without
 * loading a level. makeSkydiver creates the object tree, wires it into the controller and keeps
 * pointers to the parts in the fixture. The placing helpers then drop objects at the controller's
 * current position, so makeSkydiver has to come first. Contacts are found only when the engine is
 * stepped, which touch does itself and the place helpers leave to the test. The fixture's pointers
 * are plain references into the scene and free nothing.
 */
#pragma once
// A skydiver on its own, built by hand with every scene field the controller
// reads, and helpers that put tagged trigger objects against it the way the
// level scenes do.

#include <array>
#include <string>
#include <vector>

#include "game/player_controller.hpp"
#include "platform/assets/generated_meshes.hpp"
#include "platform/physics/box_collider.hpp"
#include "platform/physics/rigidbody.hpp"
#include "platform/render/animator.hpp"
#include "platform/render/skinned_mesh_renderer.hpp"
#include "platform/scene/scene_object.hpp"
#include "tests/game/game_test_support.hpp"

namespace game_test {

// State names registered on the animator. SkyDive_Dance is the one the level test waits for after
// the landing.
inline constexpr const char* kStates[] = {"SkyDive_Flying", "SkyDive_Flyingtofloat 0",
                                          "SkyDive_Flyingtofloat", "SkyDive_FloatIdle", "SkyDive_Dance"};

class SkydiverTest : public GameTest {
protected:
    void SetUp() override { startEngine(); }

    // The skydiver at `at`, still (no fall, no drift) unless the speeds are set.
    skydive::PlayerController& makeSkydiver(glm::vec3 at = {0.0f, 100.0f, 0.0f}) {
        platform::SceneObject& root = platform::SceneObject::create("Skydiver");
        root.transform().setPosition(at);
        model = &child(root, "Model");
        backpack = &child(root, "Backpack");
        // Hidden at first, like the bag parts and clothing pieces below, so a test can tell when
        // the controller turns one on.
        backpack->setActive(false);
        parachute = &child(root, "Parachute");
        canopy = &parachute->addComponent<platform::SkinnedMeshRenderer>(platform::parachuteCanopyMesh());
        bag = &child(root, "Bag");
        for (int i = 0; i < 2; ++i) child(*bag, "BagPart" + std::to_string(i)).setActive(false);
        wind = &child(root, "Wind");
        celebration = &child(root, "Celebration");
        animator = &root.addComponent<platform::Animator>();
        for (const char* state : kStates) animator->addState(state, 1.0f, true);
        // A trigger box, so objects placed at the same spot overlap it.
        root.addComponent<platform::BoxCollider>(glm::vec3(2.0f, 0.8f, 2.4f)).setIsTrigger(true);
        auto& c = root.addComponent<skydive::PlayerController>();
        // Counts the root's children from 0 in creation order: Model 0, Backpack 1, Parachute 2. A
        // new child created ahead of the backpack would shift this index.
        c.paracIndex = 1;  // Backpack
        c.çantaIndex = 0;
        c.parac = parachute;
        c.çanta = bag;
        c.ruzgarFx = wind;
        c.Player = model;
        c.particleSystem = celebration;
        c.anim = animator;
        // The position in this list is the first digit of a piece's name and the position in the
        // array the second: Piece21 is arrayBluzPlayer[1].
        const std::array<std::vector<skydive::ObjectLink>*, 4> arrays{&c.arrayAyakPlayer, &c.arrayShortPlayer,
                                                                      &c.arrayBluzPlayer, &c.arrayDonPlayer};
        for (std::size_t kind = 0; kind < arrays.size(); ++kind) {
            for (int i = 0; i < 3; ++i) {
                platform::SceneObject& piece =
                    child(*model, "Piece" + std::to_string(kind) + std::to_string(i));
                piece.setActive(false);
                arrays[kind]->emplace_back(&piece);
            }
        }
        const std::array<skydive::ObjectLink*, 4> markers{&c.PositionA, &c.PositionB, &c.PositionC,
                                                          &c.PositionD};
        for (std::size_t i = 0; i < markers.size(); ++i) {
            // Markers are not children of the skydiver, so they stay where they are while it
            // falls. For the default start at height 100, PositionA stands at (-10, 50, 20) and
            // PositionD at (10, 50, 20).
            platform::SceneObject& marker =
                platform::SceneObject::create("Position" + std::string(1, char('A' + i)));
            marker.transform().setPosition(at + kMarkerOffsets[i]);
            *markers[i] = &marker;
        }
        // Kept for the placing helpers, which read the position through it. A second makeSkydiver
        // call redirects them, and the other pointers, to the newer skydiver.
        controller = &c;
        return c;
    }

    // A trigger object with a tag and a name where the skydiver is now.
    platform::SceneObject& place(const std::string& tag, const std::string& name = "Object") {
        platform::SceneObject& object = platform::SceneObject::create(name);
        object.setTag(tag);
        object.transform().setPosition(controller->transform().position());
        object.addComponent<platform::BoxCollider>(glm::vec3(1.0f)).setIsTrigger(true);
        return object;
    }
    platform::SceneObject& placeEnemy() {
        platform::SceneObject& enemy = platform::SceneObject::create("Drone");
        enemy.setTag("Enemy");
        enemy.transform().setPosition(controller->transform().position());
        // Unlike the objects from place, the enemy has a solid box and a body of its own.
        enemy.addComponent<platform::BoxCollider>(glm::vec3(1.0f));
        auto& body = enemy.addComponent<platform::Rigidbody>();
        body.setMass(5.0f);
        // With gravity on, the enemy would start to fall away from the spot where it was placed.
        body.setUseGravity(false);
        return enemy;
    }
    // Two frames at 60 fps take in one fixed step, where contacts start.
    void touch(const std::string& tag, const std::string& name = "Object") {
        // The object stays in the scene, but no reference is returned; a test that has to look at
        // it afterwards calls place and steps itself.
        place(tag, name);
        step(2);
    }

    static platform::SceneObject& child(platform::SceneObject& parent, const std::string& name) {
        platform::SceneObject& object = platform::SceneObject::create(name);
        // Passing false keeps the local transform, so the child sits at its parent's position
        // instead of staying at the world origin.
        object.transform().setParent(&parent.transform(), false);
        return object;
    }

    // All four lie 50 below and 20 ahead of the start, spread from left to right.
    static constexpr std::array<glm::vec3, 4> kMarkerOffsets{
        {{-10.0f, -50.0f, 20.0f}, {-4.0f, -50.0f, 20.0f}, {4.0f, -50.0f, 20.0f}, {10.0f, -50.0f, 20.0f}}};

    // These are null until makeSkydiver has run.
    skydive::PlayerController* controller = nullptr;
    platform::SceneObject* model = nullptr;
    platform::SceneObject* backpack = nullptr;
    platform::SceneObject* parachute = nullptr;
    platform::SkinnedMeshRenderer* canopy = nullptr;
    platform::SceneObject* bag = nullptr;
    platform::SceneObject* wind = nullptr;
    platform::SceneObject* celebration = nullptr;
    platform::Animator* animator = nullptr;
};

}  // namespace game_test
