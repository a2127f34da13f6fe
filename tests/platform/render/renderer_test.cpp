/*
 * Checks which renderers see a change to a material. Renderers given the same shared material
 * follow its edits until one asks for its own through material(), which replaces its shared one
 * with a copy. The second test checks that edits to a default material end with the engine they
 * were made in.
 */
#include "platform/render/renderer.hpp"

#include <gtest/gtest.h>

#include "platform/engine/engine.hpp"
#include "platform/render/mesh_renderer.hpp"
#include "platform/render/sprite_renderer.hpp"
#include "platform/scene/scene_object.hpp"

using namespace platform;

TEST(Renderer, MaterialGivesARendererItsOwnCopy) {
    Engine engine;
    auto& a = SceneObject::create("a").addComponent<MeshRenderer>(PrimitiveType::Cube);
    auto& b = SceneObject::create("b").addComponent<MeshRenderer>(PrimitiveType::Cube);
    auto shared = std::make_shared<Material>();
    shared->name = "Skin";
    shared->color = {1, 0, 0, 1};
    a.setSharedMaterial(shared);
    b.setSharedMaterial(shared);

    // The first call to material() makes the copy; from here on a no longer points at shared.
    a.material().color.w = 0.25f;  // a fade on one object
    EXPECT_TRUE(a.hasMaterialInstance());
    EXPECT_EQ(a.material().name, "Skin (Instance)");
    EXPECT_EQ(a.sharedMaterial()->color, glm::vec4(1, 0, 0, 0.25f));  // the instance is now its material
    EXPECT_EQ(b.sharedMaterial()->color, glm::vec4(1, 0, 0, 1));
    EXPECT_EQ(shared->color.w, 1.0f);
    // Comparing addresses shows that a second call does not copy again.
    EXPECT_EQ(&a.material(), &a.material());  // made once

    shared->color = {0, 1, 0, 1};  // the shared asset reaches those still using it
    EXPECT_EQ(b.sharedMaterial()->color, glm::vec4(0, 1, 0, 1));
    EXPECT_EQ(a.sharedMaterial()->color, glm::vec4(1, 0, 0, 0.25f));
}

TEST(Renderer, DefaultMaterialsArePerEngine) {
    {
        // The inner scope destroys this engine before the next one is built.
        Engine engine;
        auto& r = SceneObject::create("r").addComponent<MeshRenderer>();
        r.sharedMaterial()->color = {0, 0, 0, 1};
        EXPECT_EQ(r.sharedMaterial()->name, "Default-Material");
    }
    Engine engine;
    auto& r = SceneObject::create("r").addComponent<MeshRenderer>();
    EXPECT_EQ(r.sharedMaterial()->color, glm::vec4(1.0f));
    auto& s = SceneObject::create("s").addComponent<SpriteRenderer>();
    EXPECT_EQ(s.sharedMaterial()->name, "Sprites-Default");
    // With no sprite set the size is zero.
    EXPECT_EQ(s.size(), glm::vec2(0.0f));
    r.setSharedMaterial(nullptr);  // refused
    EXPECT_NE(r.sharedMaterial(), nullptr);
}
