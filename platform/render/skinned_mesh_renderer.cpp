/*
 * Applies weighted blend shapes to a shared mesh and caches the result. Changing the mesh or a
 * weight only marks the cache as dirty; the next request for deformed vertices or normals rebuilds
 * both together. The shared mesh itself is never written to.
 */
#include "platform/render/skinned_mesh_renderer.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/core/console.hpp"

namespace platform {

SkinnedMeshRenderer::SkinnedMeshRenderer() : Renderer(DefaultMaterials::current().lit) {}

SkinnedMeshRenderer::SkinnedMeshRenderer(std::shared_ptr<const Mesh> mesh) : SkinnedMeshRenderer() {
    setSharedMesh(std::move(mesh));
}

void SkinnedMeshRenderer::setSharedMesh(std::shared_ptr<const Mesh> mesh) {
    _mesh = std::move(mesh);
    // One weight per blend shape, all back at 0 even if the same mesh is set again. Without a mesh
    // there are none, so every index is refused.
    _weights.assign(_mesh ? _mesh->blendShapes.size() : 0, 0.0f);
    _dirty = true;
}

int SkinnedMeshRenderer::blendShapeCount() const { return static_cast<int>(_weights.size()); }

int SkinnedMeshRenderer::blendShapeIndex(std::string_view name) const {
    return _mesh ? _mesh->blendShapeIndex(name) : -1;
}

void SkinnedMeshRenderer::setBlendShapeWeight(int index, float weight) {
    if (index < 0 || index >= blendShapeCount()) {
        Console::error("SkinnedMeshRenderer on \"" + name() + "\": no blend shape " + std::to_string(index));
        return;
    }
    // Tested before clamping, because std::clamp does not filter out NaN.
    if (!std::isfinite(weight)) {
        Console::error("SkinnedMeshRenderer on \"" + name() + "\": blend shape weight must be a number");
        return;
    }
    const float clamped = std::clamp(weight, 0.0f, 100.0f);
    // Compares the clamped value, so going from 100 to 150 causes no rebuild.
    if (_weights[static_cast<std::size_t>(index)] == clamped) return;
    _weights[static_cast<std::size_t>(index)] = clamped;
    _dirty = true;
}

float SkinnedMeshRenderer::getBlendShapeWeight(int index) const {
    if (index < 0 || index >= blendShapeCount()) return 0.0f;
    return _weights[static_cast<std::size_t>(index)];
}

void SkinnedMeshRenderer::rebuild() const {
    _dirty = false;
    if (!_mesh) {
        _vertices.clear();
        _normals.clear();
        return;
    }
    // Starts from the undeformed mesh on each rebuild, so offsets never pile up from one to the
    // next.
    _vertices.assign(_mesh->vertices.begin(), _mesh->vertices.end());
    bool moved = false;
    for (std::size_t s = 0; s < _weights.size(); ++s) {
        // Weights run from 0 to 100, offsets are stored for 100: a weight of 25 adds a quarter of
        // each. Shapes with weight 0 are skipped.
        const float w = _weights[s] / 100.0f;
        if (w == 0.0f) continue;
        moved = true;
        const auto& delta = _mesh->blendShapes[s].deltaVertices;
        for (std::size_t i = 0; i < _vertices.size(); ++i) _vertices[i] += delta[i] * w;
    }
    if (!moved) {
        // With no shape active the mesh's own normals are copied as they are, not computed again.
        _normals.assign(_mesh->normals.begin(), _mesh->normals.end());
        return;
    }
    _normals.resize(_vertices.size());
    for (std::size_t i = 0; i + 2 < _vertices.size(); i += 3) {
        const glm::vec3 n = glm::cross(_vertices[i + 1] - _vertices[i], _vertices[i + 2] - _vertices[i]);
        const float len = glm::length(n);
        // A face squashed flat keeps the normal it had undeformed.
        const glm::vec3 unit = len > 1e-12f ? n / len : _mesh->normals[i];
        _normals[i] = _normals[i + 1] = _normals[i + 2] = unit;
    }
}

// The reference is to the cache, so its contents change when a later call rebuilds after a new
// weight or mesh.
const std::vector<glm::vec3>& SkinnedMeshRenderer::deformedVertices() const {
    if (_dirty) rebuild();
    return _vertices;
}

const std::vector<glm::vec3>& SkinnedMeshRenderer::deformedNormals() const {
    if (_dirty) rebuild();
    return _normals;
}

}  // namespace platform
