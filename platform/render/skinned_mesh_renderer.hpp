#pragma once
// A mesh deformed by weighted blend shapes (0 to 100 per shape). The renderer
// draws deformedVertices()/deformedNormals(), recomputed only when a weight
// or the mesh changed; the buffers are sized once per mesh.

#include <memory>
#include <string_view>
#include <vector>

#include <glm/glm.hpp>

#include "platform/render/mesh.hpp"
#include "platform/render/renderer.hpp"

namespace platform {

class SkinnedMeshRenderer : public Renderer {
public:
    SkinnedMeshRenderer();
    explicit SkinnedMeshRenderer(std::shared_ptr<const Mesh> mesh);

    const std::shared_ptr<const Mesh>& sharedMesh() const { return _mesh; }
    void setSharedMesh(std::shared_ptr<const Mesh> mesh);

    int blendShapeCount() const;
    int blendShapeIndex(std::string_view name) const;
    // Weights are clamped to 0..100; a bad index or a non-finite weight logs
    // an error and changes nothing.
    void setBlendShapeWeight(int index, float weight);
    float getBlendShapeWeight(int index) const;  // 0 for a bad index

    const std::vector<glm::vec3>& deformedVertices() const;
    const std::vector<glm::vec3>& deformedNormals() const;

private:
    void rebuild() const;

    std::shared_ptr<const Mesh> _mesh;
    std::vector<float> _weights;
    mutable std::vector<glm::vec3> _vertices;
    mutable std::vector<glm::vec3> _normals;
    mutable bool _dirty = true;
};

}  // namespace platform
