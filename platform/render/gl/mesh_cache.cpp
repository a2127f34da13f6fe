/*
 * Keeps vertex buffers for meshes and refills them only when a check finds a change. Both get()
 * overloads look up an entry by address, then confirm that the entry still belongs to the same
 * object, since a new object can reuse a freed address. Stale entries go through upload(), which
 * reuses their buffers when they are large enough. Returned pointers stay good until collect()
 * erases the entry, because unordered_map does not move its elements when it grows.
 */
#include "platform/render/gl/mesh_cache.hpp"

#include "platform/render/mesh.hpp"
#include "platform/render/skinned_mesh_renderer.hpp"

namespace platform::gl {
namespace {

// Owner identity without locking the weak pointer (which would count a reference).
bool sameOwner(const std::weak_ptr<const Mesh>& a, const std::shared_ptr<const Mesh>& b) {
    // Two pointers share an owner when neither orders before the other. This also works for an
    // expired pointer, so a new mesh at an old address is told apart.
    return !a.owner_before(b) && !b.owner_before(a);
}

// The vertex array must already be bound, as it records the attribute set here. Without grow the
// data overwrites the front of the existing store: 60 vertices in a buffer for 100 leave the last
// 40 stale, and vertexCount keeps them from counting.
void fill(GLuint buffer, GLuint attribute, const std::vector<glm::vec3>& data, int capacity, bool grow) {
    BindBuffer(GL_ARRAY_BUFFER, buffer);
    const auto bytes = static_cast<GLsizeiptr>(data.size() * sizeof(glm::vec3));
    if (grow) {
        BufferData(GL_ARRAY_BUFFER,
                   static_cast<GLsizeiptr>(capacity) * static_cast<GLsizeiptr>(sizeof(glm::vec3)), nullptr,
                   GL_STATIC_DRAW);
    }
    BufferSubData(GL_ARRAY_BUFFER, 0, bytes, data.data());
    EnableVertexAttribArray(attribute);
    VertexAttribPointer(attribute, 3, GL_FLOAT, GL_FALSE, sizeof(glm::vec3), nullptr);
}

}  // namespace

MeshCache::~MeshCache() {
    if (!functionsLoaded()) return;
    for (auto& [key, e] : _shared) release(e.gpu);
    for (auto& [key, e] : _skinned) release(e.gpu);
}

void MeshCache::release(GpuMesh& gpu) {
    if (gpu.vertexArray) DeleteVertexArrays(1, &gpu.vertexArray);
    const GLuint buffers[2] = {gpu.positions, gpu.normals};
    // Both buffers are generated together in upload(), so testing one is enough.
    if (gpu.positions) DeleteBuffers(2, buffers);
    gpu = {};
}

void MeshCache::upload(GpuMesh& gpu, const std::vector<glm::vec3>& positions,
                       const std::vector<glm::vec3>& normals) {
    ++_uploads;
    if (!gpu.vertexArray) {
        GenVertexArrays(1, &gpu.vertexArray);
        GLuint buffers[2];
        GenBuffers(2, buffers);
        gpu.positions = buffers[0];
        gpu.normals = buffers[1];
    }
    const int count = static_cast<int>(positions.size());
    // Both buffers share one capacity, so they have to grow in the same call.
    const bool grow = count > gpu.capacity;
    if (grow) gpu.capacity = count;
    BindVertexArray(gpu.vertexArray);
    fill(gpu.positions, 0, positions, gpu.capacity, grow);
    if (normals.size() == positions.size()) {
        fill(gpu.normals, 1, normals, gpu.capacity, grow);
    } else {
        // A mesh without normals (filled by hand) is lit as if facing up.
        _fallbackNormals.assign(positions.size(), glm::vec3(0.0f, 1.0f, 0.0f));
        fill(gpu.normals, 1, _fallbackNormals, gpu.capacity, grow);
    }
    BindVertexArray(0);
    gpu.vertexCount = count;
}

const GpuMesh* MeshCache::get(const std::shared_ptr<const Mesh>& mesh) {
    if (!mesh || mesh->vertices.empty()) return nullptr;
    auto [it, added] = _shared.try_emplace(mesh.get());
    SharedEntry& e = it->second;
    // A new entry has no owner and no buffers, so it is uploaded here too.
    if (added || !sameOwner(e.owner, mesh) || e.gpu.vertexCount != mesh->vertexCount()) {
        e.owner = mesh;
        upload(e.gpu, mesh->vertices, mesh->normals);
    }
    return &e.gpu;
}

// Each renderer has its own entry even when several share a mesh, because their weights can
// differ.
const GpuMesh* MeshCache::get(const SkinnedMeshRenderer& renderer) {
    const std::shared_ptr<const Mesh>& mesh = renderer.sharedMesh();
    if (!mesh || mesh->vertices.empty()) return nullptr;
    auto [it, added] = _skinned.try_emplace(&renderer);
    SkinnedEntry& e = it->second;
    bool changed = added || e.owner.get() != &renderer || !e.uploaded || !sameOwner(e.mesh, mesh);
    const int shapes = renderer.blendShapeCount();
    // Weights are compared only if nothing else has changed and their number still matches.
    // Otherwise the else branch marks the entry as changed.
    if (!changed && static_cast<int>(e.weights.size()) == shapes) {
        for (int i = 0; i < shapes; ++i) {
            if (e.weights[static_cast<std::size_t>(i)] != renderer.getBlendShapeWeight(i)) {
                changed = true;
                break;
            }
        }
    } else {
        changed = true;
    }
    if (changed) {
        e.owner = &renderer;
        e.mesh = mesh;
        e.weights.resize(static_cast<std::size_t>(shapes));
        for (int i = 0; i < shapes; ++i)
            e.weights[static_cast<std::size_t>(i)] = renderer.getBlendShapeWeight(i);
        // The deformed data is requested only after a change, so an unchanged pose skips it.
        upload(e.gpu, renderer.deformedVertices(), renderer.deformedNormals());
        e.uploaded = true;
    }
    return &e.gpu;
}

// GpuMesh has no destructor, so the buffers must be released before the entry is erased. erase()
// returns the next entry, which is why only the other branch advances.
void MeshCache::collect() {
    for (auto it = _shared.begin(); it != _shared.end();) {
        if (it->second.owner.expired()) {
            release(it->second.gpu);
            it = _shared.erase(it);
        } else {
            ++it;
        }
    }
    for (auto it = _skinned.begin(); it != _skinned.end();) {
        if (!it->second.owner) {
            release(it->second.gpu);
            it = _skinned.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace platform::gl
