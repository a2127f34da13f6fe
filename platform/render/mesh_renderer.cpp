/*
 * The constructors that take a mesh delegate to the default one, so the shared lit material is set
 * in one place.
 */
#include "platform/render/mesh_renderer.hpp"

namespace platform {

MeshRenderer::MeshRenderer() : Renderer(DefaultMaterials::current().lit) {}

MeshRenderer::MeshRenderer(PrimitiveType primitive) : MeshRenderer() { _mesh = Mesh::primitive(primitive); }

MeshRenderer::MeshRenderer(std::shared_ptr<const Mesh> mesh) : MeshRenderer() { _mesh = std::move(mesh); }

}  // namespace platform
