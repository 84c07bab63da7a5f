/*
 * Compiles a compute program and runs it with buffers and values set by name. create() builds the
 * GL program and hands it to an object that deletes it on destruction. The setters only store into
 * `properties_`; dispatch() then asks the program which blocks and uniforms it uses and looks each
 * one up there by name. Values therefore persist between dispatches, and a name the program does
 * not use has no effect.
 */
#include "engine/render/ComputeShader.h"

#include <GLES3/gl31.h>

#include "engine/render/ComputeBuffer.h"
#include "engine/render/GlInfoLog.h"
#include "engine/render/GraphicsDevice.h"
#include "engine/render/Shader.h"

namespace qelt {

std::shared_ptr<ComputeShader> ComputeShader::create(std::string name, const std::string& source,
                                                     std::string* error) {
    // Every failure leaves through here: it fills `error` if the caller asked for it and returns
    // null.
    auto fail = [&](std::string why) -> std::shared_ptr<ComputeShader> {
        if (error != nullptr) *error = "ComputeShader \"" + name + "\": " + std::move(why);
        return nullptr;
    };
    auto* device = GraphicsDevice::open();
    if (device == nullptr) return fail("no graphics device: " + GraphicsDevice::error());
    if (!device->supportsComputeShaders()) return fail("the device has no compute shaders");
    const std::string text =
        "#version 310 es\nprecision highp float;\nprecision highp int;\n#line 1\n" + source;
    const char* data = text.c_str();
    GLuint stage = glCreateShader(GL_COMPUTE_SHADER);
    glShaderSource(stage, 1, &data, nullptr);
    glCompileShader(stage);
    GLint ok = GL_FALSE;
    glGetShaderiv(stage, GL_COMPILE_STATUS, &ok);
    if (ok != GL_TRUE) {
        // The log is read before the shader is deleted, as it goes away with the object.
        std::string log = glInfoLog(stage, false);
        glDeleteShader(stage);
        return fail("compute stage: " + log);
    }
    GLuint program = glCreateProgram();
    glAttachShader(program, stage);
    glLinkProgram(program);
    // The shader is still attached, so GL only marks it for deletion and frees it together with
    // the program.
    glDeleteShader(stage);
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (ok != GL_TRUE) {
        std::string log = glInfoLog(program, true);
        glDeleteProgram(program);
        return fail("link: " + log);
    }
    // The constructor is private, which rules out std::make_shared.
    return std::shared_ptr<ComputeShader>(new ComputeShader(std::move(name), program));
}

ComputeShader::ComputeShader(std::string name, unsigned program)
    : Object(std::move(name)), program_(program) {}

ComputeShader::~ComputeShader() {
    if (program_ != 0) glDeleteProgram(program_);
}

// The kernel index is ignored, since there is one kernel and all its buffers share `properties_`.
void ComputeShader::setBuffer(int, std::string_view name, std::shared_ptr<ComputeBuffer> buffer) {
    properties_.setBuffer(Shader::propertyToID(name), std::move(buffer));
}

void ComputeShader::setFloat(std::string_view name, float value) {
    properties_.setFloat(Shader::propertyToID(name), value);
}

void ComputeShader::setInt(std::string_view name, int value) {
    properties_.setInt(Shader::propertyToID(name), value);
}

void ComputeShader::setVector(std::string_view name, const Vector4& value) {
    properties_.setVector(Shader::propertyToID(name), value);
}

bool ComputeShader::dispatch(int kernel, int groupsX, int groupsY, int groupsZ) {
    // Bad arguments are turned away before any GL state changes.
    if (kernel != 0 || groupsX < 1 || groupsY < 1 || groupsZ < 1) return false;
    glUseProgram(program_);
    GLint blocks = 0;
    glGetProgramInterfaceiv(program_, GL_SHADER_STORAGE_BLOCK, GL_ACTIVE_RESOURCES, &blocks);
    for (GLint i = 0; i < blocks; ++i) {
        char name[256];
        GLsizei length = 0;
        glGetProgramResourceName(program_, GL_SHADER_STORAGE_BLOCK, static_cast<GLuint>(i), sizeof name,
                                 &length, name);
        const GLenum property = GL_BUFFER_BINDING;
        GLint binding = 0;
        glGetProgramResourceiv(program_, GL_SHADER_STORAGE_BLOCK, static_cast<GLuint>(i), 1, &property, 1,
                               nullptr, &binding);
        // The binding point comes from the program and the buffer from the block's name. A block
        // with no buffer set, or with a released one, gets 0, which clears whatever an earlier
        // dispatch left bound there.
        auto buffer = properties_.getBuffer(
            Shader::propertyToID(std::string_view(name, static_cast<std::size_t>(length))));
        glBindBufferBase(GL_SHADER_STORAGE_BUFFER, static_cast<GLuint>(binding),
                         buffer ? buffer->glBuffer() : 0);
    }
    GLint uniforms = 0;
    glGetProgramiv(program_, GL_ACTIVE_UNIFORMS, &uniforms);
    for (GLint i = 0; i < uniforms; ++i) {
        char name[256];
        GLsizei length = 0;
        GLint size = 0;
        GLenum type = 0;
        glGetActiveUniform(program_, static_cast<GLuint>(i), sizeof name, &length, &size, &type, name);
        const GLint location = glGetUniformLocation(program_, name);
        const auto* value =
            properties_.find(Shader::propertyToID(std::string_view(name, static_cast<std::size_t>(length))));
        // Members of uniform blocks have no location. A uniform without a stored value is skipped
        // and keeps what the program already holds.
        if (location < 0 || value == nullptr) continue;
        // The uniform's declared type selects the call, so a stored 2.9 reaches a GL_INT uniform
        // as 2. A vector is passed on only to a vec4.
        if (const auto* f = std::get_if<float>(value)) {
            if (type == GL_INT || type == GL_UNSIGNED_INT)
                glUniform1i(location, static_cast<int>(*f));
            else if (type == GL_FLOAT)
                glUniform1f(location, *f);
        } else if (const auto* v = std::get_if<Vector4>(value); v != nullptr && type == GL_FLOAT_VEC4) {
            glUniform4f(location, v->x, v->y, v->z, v->w);
        }
    }
    glDispatchCompute(static_cast<GLuint>(groupsX), static_cast<GLuint>(groupsY),
                      static_cast<GLuint>(groupsZ));
    // The three bits cover later storage block reads, indirect draw arguments, and buffer updates
    // or read-backs, in that order.
    glMemoryBarrier(GL_SHADER_STORAGE_BARRIER_BIT | GL_COMMAND_BARRIER_BIT | GL_BUFFER_UPDATE_BARRIER_BIT);
    glUseProgram(0);
    return true;
}

}  // namespace qelt
