#pragma once
// Meshes the game needs that are made in code rather than modelled.

#include <memory>

#include "platform/render/mesh.hpp"

namespace platform {

// A parachute canopy, packed into a small bundle, with one blend shape,
// "open", that spreads it into a dome 2 units in radius whose apex is at
// (0, 2, 0). Built once per process.
std::shared_ptr<const Mesh> parachuteCanopyMesh();

}  // namespace platform
