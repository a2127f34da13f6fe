/*
 * Checks the built-in meshes through geometric sums, so no vertex list is written down. Vertices
 * are read three at a time as separate triangles; one helper sums signed volume, the other sums
 * face normals. The solids are compared with exact formulas, the flat shapes with fixed normals,
 * and a hand-built mesh covers the triangle and blend shape rules.
 */
#include "platform/render/mesh.hpp"

#include <gtest/gtest.h>

#include <numbers>

using namespace platform;

namespace {

// Signed volume by the divergence theorem: positive when every face points outwards.
float signedVolume(const Mesh& m) {
    float v = 0.0f;
    for (std::size_t i = 0; i + 2 < m.vertices.size(); i += 3) {
        // One sixth of the triple product is the signed volume of the tetrahedron from the origin
        // to this face. A face wound the wrong way subtracts its share.
        v += glm::dot(m.vertices[i], glm::cross(m.vertices[i + 1], m.vertices[i + 2])) / 6.0f;
    }
    return v;
}

// Sum of area-weighted normals: zero for a closed surface.
glm::vec3 openness(const Mesh& m) {
    glm::vec3 sum{0.0f};
    for (std::size_t i = 0; i + 2 < m.vertices.size(); i += 3) {
        // The cross product of two edges is twice the triangle's area in length, hence the half.
        sum += glm::cross(m.vertices[i + 1] - m.vertices[i], m.vertices[i + 2] - m.vertices[i]) * 0.5f;
    }
    return sum;
}

}  // namespace

TEST(Mesh, SolidPrimitivesAreClosedOutwardAndOfTheirSize) {
    constexpr float pi = std::numbers::pi_v<float>;
    const struct {
        PrimitiveType type;
        float volume;
        glm::vec3 size;
    } cases[] = {
        {PrimitiveType::Cube, 1.0f, {1, 1, 1}},
        {PrimitiveType::Sphere, pi / 6.0f, {1, 1, 1}},
        {PrimitiveType::Cylinder, pi * 0.25f * 2.0f, {1, 2, 1}},
        {PrimitiveType::Capsule, pi * 0.25f + pi / 6.0f, {1, 2, 1}},
        {PrimitiveType::Cone, pi * 0.25f / 3.0f, {1, 1, 1}},
    };
    for (const auto& c : cases) {
        const auto mesh = Mesh::primitive(c.type);
        SCOPED_TRACE(mesh->name);
        // The capsule, for example, is a cylinder of radius 0.5 and height 1 plus a sphere of
        // diameter 1, about 1.309 in all.
        EXPECT_NEAR(signedVolume(*mesh), c.volume, c.volume * 0.05f);  // faceted: a few percent under
        EXPECT_LT(glm::length(openness(*mesh)), 1e-4f);
        const glm::vec3 size = mesh->bounds().size();
        EXPECT_NEAR(size.x, c.size.x, 0.02f);
        EXPECT_NEAR(size.y, c.size.y, 0.02f);
        EXPECT_NEAR(size.z, c.size.z, 0.02f);
        ASSERT_EQ(mesh->normals.size(), mesh->vertices.size());
        for (std::size_t i = 0; i < mesh->normals.size(); i += 3) {
            // Flat shading: the three corners of a face share its unit normal.
            EXPECT_NEAR(glm::length(mesh->normals[i]), 1.0f, 1e-4f);
            EXPECT_EQ(mesh->normals[i], mesh->normals[i + 2]);
        }
    }
}

TEST(Mesh, FlatPrimitivesFaceTheirWay) {
    for (const glm::vec3& n : Mesh::primitive(PrimitiveType::Plane)->normals)
        EXPECT_EQ(n, glm::vec3(0, 1, 0));
    for (const glm::vec3& n : Mesh::primitive(PrimitiveType::Quad)->normals)
        EXPECT_EQ(n, glm::vec3(0, 0, -1));
    EXPECT_EQ(Mesh::primitive(PrimitiveType::Plane)->bounds().size(), glm::vec3(10, 0, 10));
}

TEST(Mesh, PrimitivesAreSharedAndBlendShapesMustMatch) {
    EXPECT_EQ(Mesh::primitive(PrimitiveType::Cube), Mesh::primitive(PrimitiveType::Cube));
    Mesh m;
    m.addTriangle({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
    m.addTriangle({0, 0, 0}, {1, 0, 0}, {2, 0, 0});  // degenerate: skipped
    EXPECT_EQ(m.triangleCount(), 1);
    // One delta for three vertices is refused, as a shape needs one delta per vertex.
    EXPECT_FALSE(m.addBlendShape("bad", {{0, 0, 0}}));
    EXPECT_TRUE(m.addBlendShape("up", {{0, 0, 1}, {1, 0, 1}, {0, 1, 1}}));
    EXPECT_EQ(m.blendShapeIndex("up"), 0);
    EXPECT_EQ(m.blendShapeIndex("down"), -1);
    EXPECT_EQ(m.blendShapes[0].deltaVertices[1], glm::vec3(0, 0, 1));
}
