#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "engine/math/Color.h"
#include "engine/math/Matrix4x4.h"
#include "engine/math/Vector4.h"

namespace qelt {

class Texture2D;
class RenderTexture;
class Texture3D;
class ComputeBuffer;

// A texture as shaders sample it: a picture from a bundle, a render texture or a volume.
struct ShaderTexture {
    std::shared_ptr<Texture2D> picture;
    std::shared_ptr<RenderTexture> target;
    std::shared_ptr<Texture3D> volume;
    bool empty() const noexcept { return !picture && !target && !volume; }
};

// Named shader inputs (floats, vectors, colours, matrices, arrays of them and textures) kept by
// integer property id, so that a draw looks them up without comparing texts. Materials, per-draw
// property blocks and the global shader state all hold their values in one of these.
class ShaderPropertySet {
public:
    using Value = std::variant<float, Vector4, Matrix4x4, ShaderTexture, std::vector<float>,
                               std::vector<Vector4>, std::vector<Matrix4x4>, std::shared_ptr<ComputeBuffer>>;

    // The process-wide id of a property name; the same name always gives the same id.
    static int propertyToID(std::string_view name);
    static const std::string& propertyName(int id);

    void setFloat(int id, float value) { set(id, value); }
    void setInt(int id, int value) { set(id, static_cast<float>(value)); }
    void setVector(int id, const Vector4& value) { set(id, value); }
    // Colours travel as vectors (r, g, b, a).
    void setColor(int id, const Color& value) { set(id, Vector4(value.r, value.g, value.b, value.a)); }
    void setMatrix(int id, const Matrix4x4& value) { set(id, value); }
    void setTexture(int id, ShaderTexture value) { set(id, std::move(value)); }
    void setFloatArray(int id, std::vector<float> values) { set(id, std::move(values)); }
    void setVectorArray(int id, std::vector<Vector4> values) { set(id, std::move(values)); }
    void setMatrixArray(int id, std::vector<Matrix4x4> values) { set(id, std::move(values)); }
    // A GPU buffer read by the storage block of that name.
    void setBuffer(int id, std::shared_ptr<ComputeBuffer> buffer) { set(id, std::move(buffer)); }

    // Null when the property is not set here.
    const Value* find(int id) const;
    bool has(int id) const { return find(id) != nullptr; }
    // The value when it is set with that kind, else `fallback`.
    float getFloat(int id, float fallback = 0.0f) const;
    Vector4 getVector(int id, const Vector4& fallback = {}) const;
    Color getColor(int id, const Color& fallback = {}) const;
    Matrix4x4 getMatrix(int id, const Matrix4x4& fallback = Matrix4x4::identity) const;
    ShaderTexture getTexture(int id) const;
    std::shared_ptr<ComputeBuffer> getBuffer(int id) const;

    bool empty() const noexcept { return entries_.empty(); }
    std::size_t size() const noexcept { return entries_.size(); }
    void clear() { entries_.clear(); }
    void remove(int id);
    // Each entry of `other` replaces the one with the same id here.
    void merge(const ShaderPropertySet& other);

private:
    struct Entry {
        int id;
        Value value;
    };
    void set(int id, Value value);

    std::vector<Entry> entries_;
};

}  // namespace qelt
