#pragma once
// Triangle geometry as data for the renderer: a flat-shaded triangle list
// (three vertices per face, each with the face normal) and optional blend
// shapes (per-vertex offsets at full weight). Primitives are generated once
// per process and shared; they never change after that.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <glm/glm.hpp>

namespace platform {

enum class PrimitiveType { Cube, Sphere, Cylinder, Capsule, Plane, Cone, Quad };

struct BlendShape {
    std::string name;
    std::vector<glm::vec3> deltaVertices;  // one per vertex, at weight 100
};

// A mesh's box in its own space (the physics Bounds is a world box by centre and extents).
struct MeshBounds {
    glm::vec3 min{0.0f};
    glm::vec3 max{0.0f};
    glm::vec3 center() const { return (min + max) * 0.5f; }
    glm::vec3 size() const { return max - min; }
};

class Mesh {
public:
    std::string name;
    std::vector<glm::vec3> vertices;  // triangle list
    std::vector<glm::vec3> normals;   // per vertex (the face normal)
    std::vector<BlendShape> blendShapes;

    int vertexCount() const { return static_cast<int>(vertices.size()); }
    int triangleCount() const { return static_cast<int>(vertices.size() / 3); }
    int blendShapeCount() const { return static_cast<int>(blendShapes.size()); }
    int blendShapeIndex(std::string_view shapeName) const;  // -1 when absent
    MeshBounds bounds() const;

    // Appends a triangle; its normal follows the winding (counter-clockwise
    // seen from the side the normal points to). Degenerate ones are skipped.
    void addTriangle(glm::vec3 a, glm::vec3 b, glm::vec3 c);
    // Adds a blend shape whose vertices are `target` (same count as vertices).
    bool addBlendShape(std::string shapeName, const std::vector<glm::vec3>& target);
    // Flat normals from the current vertices.
    void recalculateNormals();

    // Sizes as the engine's primitives: cube 1, sphere diameter 1, cylinder and
    // capsule diameter 1 and height 2, plane 10 x 10 facing +Y, cone base
    // diameter 1 at y = 0 and apex at y = 1, quad 1 x 1 facing -Z (towards a
    // camera looking along +Z).
    static std::shared_ptr<const Mesh> primitive(PrimitiveType type);
};

}  // namespace platform
