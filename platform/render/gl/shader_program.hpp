#pragma once
// One linked GLSL program. Attributes are bound to locations in the order
// given, so vertex layouts can be set up without asking the program.

#include <initializer_list>

#include "platform/render/gl/gl_functions.hpp"

namespace platform::gl {

class ShaderProgram {
public:
    ShaderProgram() = default;
    ~ShaderProgram();
    ShaderProgram(const ShaderProgram&) = delete;
    ShaderProgram& operator=(const ShaderProgram&) = delete;

    // False, with the compiler's or linker's log on the console, on failure.
    bool build(const char* name, const char* vertexSource, const char* fragmentSource,
               std::initializer_list<const char*> attributes);
    bool valid() const { return _id != 0; }
    GLuint id() const { return _id; }
    // -1 for a uniform the program does not use (setting it does nothing).
    GLint uniform(const char* name) const { return GetUniformLocation(_id, name); }
    void use() const { UseProgram(_id); }

private:
    GLuint _id = 0;
};

}  // namespace platform::gl
