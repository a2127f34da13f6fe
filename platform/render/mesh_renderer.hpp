#pragma once
// Draws a mesh with its material at its scene object's transform.

#include <memory>

#include "platform/render/mesh.hpp"
#include "platform/render/renderer.hpp"

namespace platform {

class MeshRenderer : public Renderer {
public:
    MeshRenderer();
    explicit MeshRenderer(PrimitiveType primitive);
    explicit MeshRenderer(std::shared_ptr<const Mesh> mesh);

    const std::shared_ptr<const Mesh>& mesh() const { return _mesh; }
    void setMesh(std::shared_ptr<const Mesh> mesh) { _mesh = std::move(mesh); }

private:
    std::shared_ptr<const Mesh> _mesh;
};

}  // namespace platform
