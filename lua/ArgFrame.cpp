/*
 * Hands out one call's argument slots, inline or from the heap; the destructor destroys the live
 * values in reverse order before it frees heap storage.
 */
#include "lua/ArgFrame.h"

#include <new>

namespace qelt::lua {

ArgFrame::~ArgFrame() {
    for (int i = liveCount_ - 1; i >= 0; --i) live_[i].type->destroy(live_[i].pointer);
    for (int i = 0; i < heapCount_; ++i)
        ::operator delete(heap_[i].pointer, std::align_val_t(heap_[i].align));
}

void* ArgFrame::slot(int index, const TypeInfo* type) {
    void* p;
    if (index < kInline && type->size <= kSize && type->align <= 16) {
        p = inline_[index];
    } else {
        p = ::operator new(type->size ? type->size : 1, std::align_val_t(type->align));
        heap_[heapCount_++] = {p, type->align};
    }
    if (!type->trivial) {
        type->construct(p);
        // Recorded only after construct returns, so a constructor that throws is not followed by
        // destroy.
        live_[liveCount_++] = {type, p};
    }
    return p;
}

}  // namespace qelt::lua
