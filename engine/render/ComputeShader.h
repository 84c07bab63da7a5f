#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "engine/core/Object.h"
#include "engine/render/ShaderPropertySet.h"

namespace qelt {

class ComputeBuffer;

// A GLSL ES 3.1 compute program with one kernel, "CSMain" (its `main`). The engine puts the version
// line and precision in front; the source declares its work-group size and its storage blocks,
// which read and write the GPU buffers set under the blocks' names. Needs a GLES 3.1 device.
class ComputeShader : public Object {
    QELT_OBJECT(ComputeShader)
public:
    // Null when the device has no compute shaders or the source does not compile (`error` holds
    // the driver's log).
    static std::shared_ptr<ComputeShader> create(std::string name, const std::string& source,
                                                 std::string* error = nullptr);
    ~ComputeShader() override;

    // 0 for "CSMain", else -1.
    int findKernel(std::string_view name) const { return name == "CSMain" ? 0 : -1; }
    void setBuffer(int kernel, std::string_view name, std::shared_ptr<ComputeBuffer> buffer);
    void setFloat(std::string_view name, float value);
    void setInt(std::string_view name, int value);
    void setVector(std::string_view name, const Vector4& value);
    // Runs x * y * z work groups; their writes are visible to later draws and read-backs.
    // False for an unknown kernel.
    bool dispatch(int kernel, int groupsX, int groupsY, int groupsZ);

private:
    ComputeShader(std::string name, unsigned program);

    unsigned program_;
    ShaderPropertySet properties_;
};

}  // namespace qelt
