/*
 * Generates the primitive shapes and carries out the geometry work of Mesh. The solid shapes go
 * through addOutward, which settles each triangle's winding from a centre point, while the plane
 * and the quad spell out their winding by hand. Both routes end in Mesh::addTriangle, which
 * appends three vertices and three equal normals together, so the two arrays stay in step. Blend
 * shapes are stored as offsets from the vertices present when they are added, so the triangles
 * have to be in place first.
 */
#include "platform/render/mesh.hpp"

#include <array>
#include <cmath>
#include <numbers>

#include "platform/core/console.hpp"

namespace platform {
namespace {

constexpr int kSegments = 24;  // around the axis of round primitives
// Keep this even: makeCapsule splits the sphere at kRings / 2, and only an even count puts a ring
// exactly on the equator.
constexpr int kRings = 12;     // pole to pole on the sphere
constexpr float kPi = std::numbers::pi_v<float>;

// Convex primitives: wind every face so its normal points away from the centre.
void addOutward(Mesh& mesh, glm::vec3 a, glm::vec3 b, glm::vec3 c, glm::vec3 centre) {
    // The dot product compares the face normal with the direction from the centre to the face's
    // midpoint. A negative result means the face looks inwards, and swapping b and c reverses the
    // normal. The centre must not lie in the plane of the face: the product would then be zero and
    // tell nothing about the side.
    const glm::vec3 n = glm::cross(b - a, c - a);
    if (glm::dot(n, (a + b + c) / 3.0f - centre) < 0.0f) std::swap(b, c);
    mesh.addTriangle(a, b, c);
}

// The corners must follow the outline, because the quad is split along the diagonal from a to c.
// Each half is wound on its own, so the outline may run either way round.
void addQuadOutward(Mesh& mesh, glm::vec3 a, glm::vec3 b, glm::vec3 c, glm::vec3 d, glm::vec3 centre) {
    addOutward(mesh, a, b, c, centre);
    addOutward(mesh, a, c, d, centre);
}

// Angles start at +X and turn towards +Z, 15 degrees per segment: segment 6 gives (0, y, radius).
// Segment kSegments lands on segment 0 again apart from rounding, so callers can pass j + 1
// without wrapping.
glm::vec3 onCircle(float radius, float y, int segment) {
    const float angle = 2.0f * kPi * static_cast<float>(segment) / kSegments;
    return {radius * std::cos(angle), y, radius * std::sin(angle)};
}

std::shared_ptr<Mesh> makeCube() {
    auto mesh = std::make_shared<Mesh>();
    mesh->name = "Cube";
    const float h = 0.5f;
    // Corners 0 to 3 lie at z = -0.5 and 4 to 7 repeat them in the same order at z = 0.5.
    const std::array<glm::vec3, 8> c{glm::vec3{-h, -h, -h}, {h, -h, -h}, {h, h, -h}, {-h, h, -h},
                                     {-h, -h, h},           {h, -h, h},  {h, h, h},  {-h, h, h}};
    // Four corner indices per face in outline order; {0, 1, 2, 3}, for example, is the -Z side.
    // Six faces give 12 triangles, or 36 vertices, since corners are not shared.
    const int faces[6][4] = {{0, 1, 2, 3}, {5, 4, 7, 6}, {4, 0, 3, 7},
                             {1, 5, 6, 2}, {3, 2, 6, 7}, {4, 5, 1, 0}};
    for (const auto& f : faces) addQuadOutward(*mesh, c[f[0]], c[f[1]], c[f[2]], c[f[3]], {});
    return mesh;
}

// Ring 0 is the bottom pole, kRings / 2 the equator and kRings the top pole. With radius 0.5, ring
// 3 is at latitude -45 degrees, so both the circle's radius and its depth below the centre are
// about 0.354.
glm::vec3 spherePoint(float radius, int ring, int segment, float yOffset = 0.0f) {
    const float lat = -kPi / 2.0f + kPi * static_cast<float>(ring) / kRings;
    const float r = radius * std::cos(lat);
    glm::vec3 p = onCircle(r, radius * std::sin(lat), segment);
    p.y += yOffset;
    return p;
}

std::shared_ptr<Mesh> makeSphere() {
    auto mesh = std::make_shared<Mesh>();
    mesh->name = "Sphere";
    for (int i = 0; i < kRings; ++i) {
        for (int j = 0; j < kSegments; ++j) {
            addQuadOutward(*mesh, spherePoint(0.5f, i, j), spherePoint(0.5f, i, j + 1),
                           spherePoint(0.5f, i + 1, j + 1), spherePoint(0.5f, i + 1, j), {});
        }
    }
    return mesh;
}

// Builds an open tube; closing the ends is left to the caller, with flat caps for the cylinder and
// hemispheres for the capsule.
void addCylinderSide(Mesh& mesh, float radius, float y0, float y1) {
    for (int j = 0; j < kSegments; ++j) {
        addQuadOutward(mesh, onCircle(radius, y0, j), onCircle(radius, y0, j + 1),
                       onCircle(radius, y1, j + 1), onCircle(radius, y1, j), {0.0f, (y0 + y1) * 0.5f, 0.0f});
    }
}

std::shared_ptr<Mesh> makeCylinder() {
    auto mesh = std::make_shared<Mesh>();
    mesh->name = "Cylinder";
    addCylinderSide(*mesh, 0.5f, -1.0f, 1.0f);
    // Each cap is a fan around its midpoint. Measured from the origin the caps lie at y = 1 and y
    // = -1, which is enough for addOutward to turn one up and the other down.
    for (int j = 0; j < kSegments; ++j) {
        addOutward(*mesh, {0.0f, 1.0f, 0.0f}, onCircle(0.5f, 1.0f, j), onCircle(0.5f, 1.0f, j + 1), {});
        addOutward(*mesh, {0.0f, -1.0f, 0.0f}, onCircle(0.5f, -1.0f, j), onCircle(0.5f, -1.0f, j + 1), {});
    }
    return mesh;
}

std::shared_ptr<Mesh> makeCapsule() {
    auto mesh = std::make_shared<Mesh>();
    mesh->name = "Capsule";
    addCylinderSide(*mesh, 0.5f, -0.5f, 0.5f);
    // Hemispheres: the sphere's lower rings moved down, its upper rings up.
    for (int i = 0; i < kRings; ++i) {
        // Rings 0 to 5 go down and 6 to 11 go up. The equator edge of each half then lands at y =
        // -0.5 or 0.5, where the tube ends, so no gap opens.
        const bool upper = i >= kRings / 2;
        const float shift = upper ? 0.5f : -0.5f;
        const glm::vec3 centre{0.0f, shift, 0.0f};
        for (int j = 0; j < kSegments; ++j) {
            addQuadOutward(*mesh, spherePoint(0.5f, i, j, shift), spherePoint(0.5f, i, j + 1, shift),
                           spherePoint(0.5f, i + 1, j + 1, shift), spherePoint(0.5f, i + 1, j, shift),
                           centre);
        }
    }
    return mesh;
}

std::shared_ptr<Mesh> makeCone() {
    auto mesh = std::make_shared<Mesh>();
    mesh->name = "Cone";
    // Halfway up the axis, not the origin: the base lies in the plane y = 0, so a centre at the
    // origin would leave its winding undecided.
    const glm::vec3 centre{0.0f, 0.5f, 0.0f};
    for (int j = 0; j < kSegments; ++j) {
        addOutward(*mesh, {0.0f, 1.0f, 0.0f}, onCircle(0.5f, 0.0f, j), onCircle(0.5f, 0.0f, j + 1), centre);
        addOutward(*mesh, {0.0f, 0.0f, 0.0f}, onCircle(0.5f, 0.0f, j), onCircle(0.5f, 0.0f, j + 1), centre);
    }
    return mesh;
}

std::shared_ptr<Mesh> makePlane() {
    auto mesh = std::make_shared<Mesh>();
    mesh->name = "Plane";
    // Wound by hand because a flat shape has no inside point to measure from. The first triangle's
    // cross product is (0, 100, 0), which points up.
    const glm::vec3 a{-5, 0, -5}, b{5, 0, -5}, c{5, 0, 5}, d{-5, 0, 5};
    mesh->addTriangle(a, c, b);  // counter-clockwise seen from above
    mesh->addTriangle(a, d, c);
    return mesh;
}

std::shared_ptr<Mesh> makeQuad() {
    auto mesh = std::make_shared<Mesh>();
    mesh->name = "Quad";
    const glm::vec3 a{-0.5f, -0.5f, 0}, b{0.5f, -0.5f, 0}, c{0.5f, 0.5f, 0}, d{-0.5f, 0.5f, 0};
    mesh->addTriangle(a, c, b);  // normal -Z
    mesh->addTriangle(a, d, c);
    return mesh;
}

}  // namespace

// Searches in order, so when two shapes share a name the first one added is found.
int Mesh::blendShapeIndex(std::string_view shapeName) const {
    for (std::size_t i = 0; i < blendShapes.size(); ++i) {
        if (blendShapes[i].name == shapeName) return static_cast<int>(i);
    }
    return -1;
}

MeshBounds Mesh::bounds() const {
    if (vertices.empty()) return {};
    // Starting from a real vertex instead of zero keeps the origin out of the box when the mesh
    // lies away from it.
    MeshBounds b{vertices.front(), vertices.front()};
    for (const glm::vec3& v : vertices) {
        b.min = glm::min(b.min, v);
        b.max = glm::max(b.max, v);
    }
    return b;
}

void Mesh::addTriangle(glm::vec3 a, glm::vec3 b, glm::vec3 c) {
    const glm::vec3 n = glm::cross(b - a, c - a);
    const float len = glm::length(n);
    // The cross product's length is twice the triangle's area. Returning before either insert
    // keeps vertices and normals equally long and avoids dividing by almost zero.
    if (len < 1e-9f) return;
    vertices.insert(vertices.end(), {a, b, c});
    normals.insert(normals.end(), 3, n / len);
}

bool Mesh::addBlendShape(std::string shapeName, const std::vector<glm::vec3>& target) {
    // SkinnedMeshRenderer walks the offsets and the vertices with one index, so their counts have
    // to match.
    if (target.size() != vertices.size()) {
        Console::error("Mesh \"" + name + "\": blend shape \"" + shapeName + "\" has " +
                       std::to_string(target.size()) + " vertices, the mesh " +
                       std::to_string(vertices.size()));
        return false;
    }
    BlendShape shape{std::move(shapeName), {}};
    shape.deltaVertices.reserve(target.size());
    // Stores differences, not positions: a vertex at y = 1 with a target of y = 3 keeps 2, and
    // weight 50 later moves it by 1. This lets several shapes add up.
    for (std::size_t i = 0; i < target.size(); ++i) shape.deltaVertices.push_back(target[i] - vertices[i]);
    blendShapes.push_back(std::move(shape));
    return true;
}

void Mesh::recalculateNormals() {
    normals.resize(vertices.size());
    for (std::size_t i = 0; i + 2 < vertices.size(); i += 3) {
        const glm::vec3 n = glm::cross(vertices[i + 1] - vertices[i], vertices[i + 2] - vertices[i]);
        const float len = glm::length(n);
        // The vertices are already in the list, so a face without area cannot be skipped as in
        // addTriangle; it gets +Y instead of a division by zero.
        const glm::vec3 unit = len > 1e-12f ? n / len : glm::vec3(0.0f, 1.0f, 0.0f);
        normals[i] = normals[i + 1] = normals[i + 2] = unit;
    }
}

std::shared_ptr<const Mesh> Mesh::primitive(PrimitiveType type) {
    // Built on first use, then shared read-only by every renderer of the process.
    static const std::array<std::shared_ptr<const Mesh>, 7> meshes{
        makeCube(), makeSphere(), makeCylinder(), makeCapsule(), makePlane(), makeCone(), makeQuad()};
    // The enum value is the index, so the array above must list the shapes in the order of
    // PrimitiveType.
    return meshes[static_cast<std::size_t>(type)];
}

}  // namespace platform
