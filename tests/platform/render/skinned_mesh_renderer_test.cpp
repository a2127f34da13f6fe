/*
 * Checks how a blend shape weight from 0 to 100 deforms the generated parachute canopy. Each test
 * sets a weight on the fixture's renderer and reads back the deformed vertices and normals, which
 * are compared with the untouched shared mesh or with the expected dome. The last test covers
 * weights and indices outside the valid range.
 */
#include "platform/render/skinned_mesh_renderer.hpp"

#include <gtest/gtest.h>

#include "platform/assets/generated_meshes.hpp"
#include "platform/core/console.hpp"
#include "platform/engine/engine.hpp"
#include "platform/scene/scene_object.hpp"

using namespace platform;

namespace {

MeshBounds boundsOf(const std::vector<glm::vec3>& vs) {
    // Starts from the first vertex, so the list must not be empty.
    MeshBounds b{vs.front(), vs.front()};
    for (const glm::vec3& v : vs) {
        b.min = glm::min(b.min, v);
        b.max = glm::max(b.max, v);
    }
    return b;
}

class CanopyFixture : public ::testing::Test {
protected:
    Engine engine;
    SkinnedMeshRenderer& canopy =
        SceneObject::create("parac").addComponent<SkinnedMeshRenderer>(parachuteCanopyMesh());
};

}  // namespace

TEST_F(CanopyFixture, OpenWeightSpreadsThePackedCanopy) {
    ASSERT_EQ(canopy.blendShapeCount(), 1);
    EXPECT_EQ(canopy.blendShapeIndex("open"), 0);
    const auto& base = canopy.sharedMesh()->vertices;
    EXPECT_EQ(canopy.deformedVertices(), base);  // weight 0: the mesh as modelled
    const float packedWidth = boundsOf(canopy.deformedVertices()).size().x;
    EXPECT_LT(packedWidth, 0.5f);

    canopy.setBlendShapeWeight(0, 100.0f);
    const MeshBounds open = boundsOf(canopy.deformedVertices());
    EXPECT_GT(open.size().x, 3.5f);  // a dome 2 units in radius
    // The top of the dome sits one radius, 2 units, above the origin.
    EXPECT_NEAR(open.max.y, 2.0f, 1e-4f);

    canopy.setBlendShapeWeight(0, 50.0f);
    const auto& half = canopy.deformedVertices();
    const auto& delta = canopy.sharedMesh()->blendShapes[0].deltaVertices;
    // A step of 7 samples the mesh, and as 7 is not a multiple of 3 it visits different corners of
    // the triangles.
    for (std::size_t i = 0; i < half.size(); i += 7) {
        // The weight is a percentage: 50 adds half of each delta.
        EXPECT_NEAR(half[i].x, base[i].x + delta[i].x * 0.5f, 1e-5f);
        EXPECT_NEAR(half[i].y, base[i].y + delta[i].y * 0.5f, 1e-5f);
    }
    // Normals follow the new shape and stay unit length.
    for (const glm::vec3& n : canopy.deformedNormals()) EXPECT_NEAR(glm::length(n), 1.0f, 1e-4f);
    EXPECT_EQ(canopy.getBlendShapeWeight(0), 50.0f);
}

TEST_F(CanopyFixture, OpenCanopyNormalsPointOutOfTheDome) {
    canopy.setBlendShapeWeight(0, 100.0f);
    const auto& vs = canopy.deformedVertices();
    const auto& ns = canopy.deformedNormals();
    for (std::size_t i = 0; i < vs.size(); i += 3) {
        const glm::vec3 centre = (vs[i] + vs[i + 1] + vs[i + 2]) / 3.0f;
        // The dome curves around the origin, so the direction to a face's centre also points
        // outwards there.
        EXPECT_GT(glm::dot(ns[i], centre), 0.0f);
    }
}

TEST_F(CanopyFixture, WeightsAreClampedAndBadOnesRefused) {
    ConsoleCapture capture;
    canopy.setBlendShapeWeight(0, 150.0f);
    EXPECT_EQ(canopy.getBlendShapeWeight(0), 100.0f);
    canopy.setBlendShapeWeight(0, -3.0f);
    EXPECT_EQ(canopy.getBlendShapeWeight(0), 0.0f);
    canopy.setBlendShapeWeight(1, 50.0f);
    EXPECT_TRUE(capture.contains(LogChannel::Error, "no blend shape 1"));
    // NaN fails every ordered comparison, so clamping alone cannot be relied on to catch it. The
    // earlier weight of 0 has to stay.
    canopy.setBlendShapeWeight(0, std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(canopy.getBlendShapeWeight(0), 0.0f);
    // Reading an index that does not exist gives 0.
    EXPECT_EQ(canopy.getBlendShapeWeight(9), 0.0f);
}
