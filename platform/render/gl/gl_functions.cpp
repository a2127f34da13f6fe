/*
 * Defines the OpenGL function pointers, null at start, and fills them by name through the back
 * end; none may be called before loadFunctions has run.
 */
#include "platform/render/gl/gl_functions.hpp"

#include <string>

#include "platform/backend/backend.hpp"
#include "platform/core/console.hpp"

namespace platform::gl {

#define SKYDIVE_GL_DEFINE(type, name) type name = nullptr;
SKYDIVE_GL_FUNCTIONS(SKYDIVE_GL_DEFINE)
#undef SKYDIVE_GL_DEFINE

namespace {
bool g_loaded = false;
}

bool loadFunctions() {
    bool ok = true;
    std::string missing;
// The `ok` test keeps only the first missing name, while the entries after it are still looked up.
#define SKYDIVE_GL_LOAD(type, name)                                    \
    name = reinterpret_cast<type>(backend::glProcAddress("gl" #name)); \
    if (!name && ok) {                                                 \
        ok = false;                                                    \
        missing = "gl" #name;                                          \
    }
    SKYDIVE_GL_FUNCTIONS(SKYDIVE_GL_LOAD)
#undef SKYDIVE_GL_LOAD
    if (!ok) Console::error("OpenGL: the driver has no " + missing);
    // A later load that fails turns this back to false.
    g_loaded = ok;
    return ok;
}

bool functionsLoaded() { return g_loaded; }

}  // namespace platform::gl
