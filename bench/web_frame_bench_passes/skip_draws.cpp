// Preloaded into the native game by web_frame_bench to leave passes out of its frames. The
// file SKYDIVE_SKIP_DRAWS_FILE names them, comma separated ("sky", "mesh", "world" for the
// world's quads: sprites, particles, 3D text; "ui" for the canvas' images and texts; "all"),
// or terms of the mesh shading ("light": unlit, "pattern": the ground's patches, "haze");
// "none" draws everything. The renderer loads its GL entry points through
// SDL_GL_GetProcAddress, so that is the one function taken over: glDrawArrays comes back
// wrapped, together with what tells the passes apart (the program in use, by a uniform only
// it has; the depth test, off for the canvas) and the uniforms those terms are.
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <GL/glcorearb.h>

namespace {

enum class Pass { None, Sky, Mesh, Quad };

struct Real {
    void* (*procAddress)(const char*) = nullptr;
    PFNGLDRAWARRAYSPROC drawArrays = nullptr;
    PFNGLCLEARPROC clear = nullptr;
    PFNGLUSEPROGRAMPROC useProgram = nullptr;
    PFNGLENABLEPROC enable = nullptr;
    PFNGLDISABLEPROC disable = nullptr;
    PFNGLGETUNIFORMLOCATIONPROC uniformLocation = nullptr;
    PFNGLUNIFORM1IPROC uniform1i = nullptr;
    PFNGLUNIFORM1FPROC uniform1f = nullptr;
    PFNGLUNIFORM2FPROC uniform2f = nullptr;
};

Real real;
Pass program = Pass::None;
bool depthTest = false;

struct Skips {
    bool sky = false, mesh = false, world = false, ui = false;
    bool light = false, pattern = false, haze = false;
};

Skips parse(const std::string& text) {
    const std::string list = "," + text + ",";
    const auto has = [&](const char* what) {
        return list.find(std::string(",") + what + ",") != std::string::npos ||
               list.find(",all,") != std::string::npos;
    };
    return {has("sky"), has("mesh"), has("world"), has("ui"), has("light"), has("pattern"), has("haze")};
}

// The file is read again at every frame's clear, so one run takes turns: a change is
// printed ("Skip draws: LIST") among the game's own lines, and the frames after it are the
// new case's.
Skips current;
std::string currentText;

void readSkips() {
    static const char* const file = std::getenv("SKYDIVE_SKIP_DRAWS_FILE");
    if (!file) return;
    char text[256] = {};
    if (FILE* in = std::fopen(file, "r")) {
        std::size_t n = std::fread(text, 1, sizeof text - 1, in);
        std::fclose(in);
        while (n > 0 && (text[n - 1] == '\n' || text[n - 1] == ' ')) text[--n] = '\0';
    }
    if (currentText == text) return;
    currentText = text;
    current = parse(currentText);
    std::printf("Skip draws: %s\n", text);
}

const Skips& skipSet() { return current; }

void APIENTRY clear(GLbitfield mask) {
    readSkips();
    real.clear(mask);
}

void APIENTRY useProgram(GLuint id) {
    program = id == 0                                     ? Pass::None
              : real.uniformLocation(id, "uZenith") >= 0  ? Pass::Sky
              : real.uniformLocation(id, "uOutline") >= 0 ? Pass::Quad
                                                          : Pass::Mesh;
    real.useProgram(id);
}

void APIENTRY enable(GLenum cap) {
    if (cap == GL_DEPTH_TEST) depthTest = true;
    real.enable(cap);
}

void APIENTRY disable(GLenum cap) {
    if (cap == GL_DEPTH_TEST) depthTest = false;
    real.disable(cap);
}

void APIENTRY drawArrays(GLenum mode, GLint first, GLsizei count) {
    const Skips& s = skipSet();
    const bool skip = (program == Pass::Sky && s.sky) || (program == Pass::Mesh && s.mesh) ||
                      (program == Pass::Quad && (depthTest ? s.world : s.ui));
    if (!skip) real.drawArrays(mode, first, count);
}

// The mesh program's only int, float and vec2 uniforms: lit or not, the patches' strength,
// the haze.
void APIENTRY uniform1i(GLint location, GLint x) {
    real.uniform1i(location, program == Pass::Mesh && skipSet().light ? 0 : x);
}

void APIENTRY uniform1f(GLint location, GLfloat x) {
    real.uniform1f(location, program == Pass::Mesh && skipSet().pattern ? 0.0f : x);
}

void APIENTRY uniform2f(GLint location, GLfloat x, GLfloat y) {
    real.uniform2f(location, x, program == Pass::Mesh && skipSet().haze ? 0.0f : y);
}

template <typename F>
F load(const char* name) {
    return reinterpret_cast<F>(real.procAddress(name));
}

}  // namespace

extern "C" void* SDL_GL_GetProcAddress(const char* name) {
    if (!real.procAddress) {
        real.procAddress =
            reinterpret_cast<void* (*)(const char*)>(dlsym(RTLD_NEXT, "SDL_GL_GetProcAddress"));
        if (!real.procAddress) return nullptr;
    }
    void* found = real.procAddress(name);
    if (!found) return nullptr;
    if (std::strcmp(name, "glDrawArrays") == 0) {
        real.drawArrays = reinterpret_cast<PFNGLDRAWARRAYSPROC>(found);
        return reinterpret_cast<void*>(&drawArrays);
    }
    if (std::strcmp(name, "glClear") == 0) {
        real.clear = reinterpret_cast<PFNGLCLEARPROC>(found);
        return reinterpret_cast<void*>(&clear);
    }
    if (std::strcmp(name, "glUseProgram") == 0) {
        real.useProgram = reinterpret_cast<PFNGLUSEPROGRAMPROC>(found);
        real.uniformLocation = load<PFNGLGETUNIFORMLOCATIONPROC>("glGetUniformLocation");
        return reinterpret_cast<void*>(&useProgram);
    }
    if (std::strcmp(name, "glUniform1i") == 0) {
        real.uniform1i = reinterpret_cast<PFNGLUNIFORM1IPROC>(found);
        return reinterpret_cast<void*>(&uniform1i);
    }
    if (std::strcmp(name, "glUniform1f") == 0) {
        real.uniform1f = reinterpret_cast<PFNGLUNIFORM1FPROC>(found);
        return reinterpret_cast<void*>(&uniform1f);
    }
    if (std::strcmp(name, "glUniform2f") == 0) {
        real.uniform2f = reinterpret_cast<PFNGLUNIFORM2FPROC>(found);
        return reinterpret_cast<void*>(&uniform2f);
    }
    if (std::strcmp(name, "glEnable") == 0) {
        real.enable = reinterpret_cast<PFNGLENABLEPROC>(found);
        return reinterpret_cast<void*>(&enable);
    }
    if (std::strcmp(name, "glDisable") == 0) {
        real.disable = reinterpret_cast<PFNGLDISABLEPROC>(found);
        return reinterpret_cast<void*>(&disable);
    }
    return found;
}
