/*
 * Owns one GL buffer and moves bytes between it and the CPU. The constructor creates and zeroes
 * it, setData and getData bind it for the length of a call, and release() or the destructor
 * deletes it. A `buffer_` of 0 marks an object without storage, and every transfer tests for it
 * first.
 */
#include "engine/render/ComputeBuffer.h"

#include <GLES3/gl31.h>

#include <algorithm>
#include <cstring>

#include "engine/render/GraphicsDevice.h"

namespace qelt {

namespace {

GLenum bindingPoint(ComputeBuffer::Type type) {
    return type == ComputeBuffer::Type::IndirectArguments ? GL_DRAW_INDIRECT_BUFFER
                                                          : GL_SHADER_STORAGE_BUFFER;
}

}  // namespace

ComputeBuffer::ComputeBuffer(int count, int stride, Type type, std::string name)
    : Object(std::move(name)), count_(std::max(1, count)), stride_(std::max(1, stride)), type_(type) {
    // Must come before the size is computed: two argument elements of stride 4 become 2 * 20 = 40
    // bytes.
    if (type_ == Type::IndirectArguments) stride_ = std::max(stride_, IndirectArgumentsStride);
    auto* device = GraphicsDevice::open();
    // Without compute support the object still exists, but isValid() is false and transfers fail.
    if (device == nullptr || !device->supportsComputeShaders()) return;
    glGenBuffers(1, &buffer_);
    const GLenum target = bindingPoint(type_);
    glBindBuffer(target, buffer_);
    // Zeroed, so that an argument buffer never asks for a draw its owner did not write.
    std::vector<std::uint8_t> zeros(static_cast<std::size_t>(count_) * static_cast<std::size_t>(stride_));
    glBufferData(target, static_cast<GLsizeiptr>(zeros.size()), zeros.data(), GL_DYNAMIC_DRAW);
    glBindBuffer(target, 0);
}

ComputeBuffer::~ComputeBuffer() {
    release();
}

void ComputeBuffer::release() {
    if (buffer_ != 0) glDeleteBuffers(1, &buffer_);
    // Zero makes a second release(), such as the destructor's, do nothing.
    buffer_ = 0;
}

bool ComputeBuffer::setData(const void* data, int at, int elements) {
    // Subtracting avoids the overflow that `at + elements` could hit. With 10 elements and `at` 8,
    // two fit and three are refused.
    if (buffer_ == 0 || data == nullptr || at < 0 || elements < 0 || elements > count_ - at) return false;
    if (elements == 0) return true;
    const GLenum target = bindingPoint(type_);
    glBindBuffer(target, buffer_);
    glBufferSubData(target, static_cast<GLintptr>(at) * stride_, static_cast<GLsizeiptr>(elements) * stride_,
                    data);
    glBindBuffer(target, 0);
    return true;
}

std::vector<std::uint8_t> ComputeBuffer::getData() const {
    if (buffer_ == 0) return {};
    const auto size = static_cast<std::size_t>(count_) * static_cast<std::size_t>(stride_);
    std::vector<std::uint8_t> out(size);
    const GLenum target = bindingPoint(type_);
    glBindBuffer(target, buffer_);
    // Writes by compute dispatches must land before the read.
    glMemoryBarrier(GL_BUFFER_UPDATE_BARRIER_BIT);
    if (const void* mapped = glMapBufferRange(target, 0, static_cast<GLsizeiptr>(size), GL_MAP_READ_BIT)) {
        std::memcpy(out.data(), mapped, size);
        glUnmapBuffer(target);
    } else {
        // A failed mapping returns an empty vector, so it can't be mistaken for a buffer of zeros.
        out.clear();
    }
    glBindBuffer(target, 0);
    return out;
}

}  // namespace qelt
