#pragma once

#include <cstddef>

#include "engine/core/reflect/Registry.h"

namespace qelt::lua {

// Argument slots of one call, on the C stack for the usual sizes. Slots of types that are not
// trivial are constructed when taken and destroyed with the frame.
class ArgFrame {
public:
    static constexpr int kMax = 16;
    static constexpr int kInline = 8;
    static constexpr std::size_t kSize = 64;

    ArgFrame() = default;
    ArgFrame(const ArgFrame&) = delete;
    ArgFrame& operator=(const ArgFrame&) = delete;
    ~ArgFrame();

    // A constructed slot of `type` for parameter `index` (index < kMax).
    void* slot(int index, const TypeInfo* type);

    void* args[kMax + 1];

private:
    struct Live {
        const TypeInfo* type;
        void* pointer;
    };
    struct Heap {
        void* pointer;
        std::size_t align;
    };
    alignas(16) unsigned char inline_[kInline][kSize];
    Live live_[kMax];
    Heap heap_[kMax];
    int liveCount_ = 0;
    int heapCount_ = 0;
};

}  // namespace qelt::lua
