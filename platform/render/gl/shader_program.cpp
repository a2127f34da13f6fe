/*
 * Compiles a vertex and a fragment shader and links them into a program, reporting the driver's
 * log when a step fails. build() stores the program's id only after a successful link, and the
 * destructor deletes it while the OpenGL functions are loaded.
 */
#include "platform/render/gl/shader_program.hpp"

#include <string>

#include "platform/core/console.hpp"

namespace platform::gl {
namespace {

// Returns 0 on failure, with the shader already deleted, so the caller has nothing to free.
GLuint compile(const char* name, GLenum stage, const char* source) {
    const GLuint shader = CreateShader(stage);
    ShaderSource(shader, 1, &source, nullptr);
    CompileShader(shader);
    GLint ok = GL_FALSE;
    GetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok == GL_TRUE) return shader;
    GLint length = 0;
    GetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
    // The reported length includes the closing null and may be 0, hence at least one character.
    // c_str() below then cuts the text at that null.
    std::string log(static_cast<std::size_t>(length > 0 ? length : 1), '\0');
    GetShaderInfoLog(shader, length, nullptr, log.data());
    Console::error(std::string("OpenGL: the ") + (stage == GL_VERTEX_SHADER ? "vertex" : "fragment") +
                   " shader of \"" + name + "\" does not compile: " + log.c_str());
    DeleteShader(shader);
    return 0;
}

}  // namespace

ShaderProgram::~ShaderProgram() {
    if (_id != 0 && functionsLoaded()) DeleteProgram(_id);
}

bool ShaderProgram::build(const char* name, const char* vertexSource, const char* fragmentSource,
                          std::initializer_list<const char*> attributes) {
    const GLuint vs = compile(name, GL_VERTEX_SHADER, vertexSource);
    // The fragment shader is not tried when the vertex shader failed.
    const GLuint fs = vs ? compile(name, GL_FRAGMENT_SHADER, fragmentSource) : 0;
    if (!vs || !fs) {
        if (vs) DeleteShader(vs);
        return false;
    }
    const GLuint program = CreateProgram();
    AttachShader(program, vs);
    AttachShader(program, fs);
    GLuint location = 0;
    // Locations count up from 0 in list order and must be bound before linking to take effect.
    for (const char* attribute : attributes) BindAttribLocation(program, location++, attribute);
    LinkProgram(program);
    // An attached shader is only marked for deletion and goes when the program does, so this suits
    // both outcomes of the link.
    DeleteShader(vs);
    DeleteShader(fs);
    GLint ok = GL_FALSE;
    GetProgramiv(program, GL_LINK_STATUS, &ok);
    if (ok != GL_TRUE) {
        GLint length = 0;
        GetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
        std::string log(static_cast<std::size_t>(length > 0 ? length : 1), '\0');
        GetProgramInfoLog(program, length, nullptr, log.data());
        Console::error(std::string("OpenGL: the program \"") + name + "\" does not link: " + log.c_str());
        DeleteProgram(program);
        return false;
    }
    _id = program;
    return true;
}

}  // namespace platform::gl
