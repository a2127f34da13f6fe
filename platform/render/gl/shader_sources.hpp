#pragma once
// GLSL sources of the renderer's three programs: flat-shaded meshes, textured
// or text quads (world and canvas), and the sky behind the world.

namespace platform::gl::shaders {

extern const char* const kMeshVertex;
extern const char* const kMeshFragment;
extern const char* const kQuadVertex;
// Output is premultiplied: blending is ONE, ONE_MINUS_SRC_ALPHA throughout.
extern const char* const kQuadFragment;
extern const char* const kSkyVertex;
extern const char* const kSkyFragment;

}  // namespace platform::gl::shaders
