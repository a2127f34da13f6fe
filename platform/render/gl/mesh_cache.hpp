#pragma once
// GPU copies of meshes. A shared mesh is uploaded once, the first time it is
// drawn, and kept while the mesh lives (meshes do not change once drawn; a
// changed vertex count is still noticed). A skinned renderer has its own
// copy, uploaded again only when its weights or its mesh changed.

#include <cstddef>
#include <memory>
#include <unordered_map>
#include <vector>

#include <glm/glm.hpp>

#include "platform/core/object_ref.hpp"
#include "platform/render/gl/gl_functions.hpp"

namespace platform {
class Mesh;
class SkinnedMeshRenderer;
}  // namespace platform

namespace platform::gl {

struct GpuMesh {
    GLuint vertexArray = 0;
    GLuint positions = 0;  // vec3 per vertex, attribute 0
    GLuint normals = 0;    // vec3 per vertex, attribute 1
    int vertexCount = 0;
    int capacity = 0;  // vertices the buffers hold
};

class MeshCache {
public:
    MeshCache() = default;
    ~MeshCache();
    MeshCache(const MeshCache&) = delete;
    MeshCache& operator=(const MeshCache&) = delete;

    // Null for a null or empty mesh.
    const GpuMesh* get(const std::shared_ptr<const Mesh>& mesh);
    const GpuMesh* get(const SkinnedMeshRenderer& renderer);
    // Frees the copies of meshes and renderers that are gone.
    void collect();

    long uploads() const { return _uploads; }  // since creation
    std::size_t meshCount() const { return _shared.size(); }
    std::size_t skinnedCount() const { return _skinned.size(); }

private:
    struct SharedEntry {
        std::weak_ptr<const Mesh> owner;
        GpuMesh gpu;
    };
    struct SkinnedEntry {
        ObjectRef<const SkinnedMeshRenderer> owner;
        std::weak_ptr<const Mesh> mesh;
        std::vector<float> weights;
        bool uploaded = false;
        GpuMesh gpu;
    };
    void upload(GpuMesh& gpu, const std::vector<glm::vec3>& positions, const std::vector<glm::vec3>& normals);
    static void release(GpuMesh& gpu);

    std::unordered_map<const Mesh*, SharedEntry> _shared;
    std::unordered_map<const SkinnedMeshRenderer*, SkinnedEntry> _skinned;
    std::vector<glm::vec3> _fallbackNormals;
    long _uploads = 0;
};

}  // namespace platform::gl
