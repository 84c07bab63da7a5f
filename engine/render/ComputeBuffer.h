#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/Object.h"

namespace qelt {

// A GPU buffer of `count` elements of `stride` bytes: structured data that shaders read as a
// storage block named after the property it is bound to, or the five-word arguments of indirect
// draws. The data lives in a GL buffer from construction until release().
class ComputeBuffer : public Object {
    QELT_OBJECT(ComputeBuffer)
public:
    enum class Type { Structured, IndirectArguments };

    // Words of one indirect indexed draw: index count, instance count, first index, base vertex,
    // and one word that must stay 0.
    static constexpr int IndirectArgumentsStride = 20;

    // Counts and strides below 1 count as 1; an argument buffer's stride is at least 20 bytes.
    ComputeBuffer(int count, int stride, Type type = Type::Structured, std::string name = {});
    ~ComputeBuffer() override;
    ComputeBuffer(const ComputeBuffer&) = delete;
    ComputeBuffer& operator=(const ComputeBuffer&) = delete;

    int count() const noexcept { return count_; }
    int stride() const noexcept { return stride_; }
    Type type() const noexcept { return type_; }
    bool isValid() const noexcept { return buffer_ != 0; }

    // Writes `elements` elements from `data` starting at element `at`; false (nothing written)
    // when they do not fit or the buffer was released.
    bool setData(const void* data, int at, int elements);
    template <class T>
    bool setData(const std::vector<T>& values, int at = 0) {
        if (values.empty()) return true;
        if (sizeof(T) * values.size() % static_cast<std::size_t>(stride_) != 0) return false;
        return setData(values.data(), at,
                       static_cast<int>(sizeof(T) * values.size() / static_cast<std::size_t>(stride_)));
    }
    // Reads the whole buffer back (empty when released).
    std::vector<std::uint8_t> getData() const;

    void release();
    unsigned glBuffer() const noexcept { return buffer_; }

private:
    int count_;
    int stride_;
    Type type_;
    unsigned buffer_ = 0;
};

}  // namespace qelt
