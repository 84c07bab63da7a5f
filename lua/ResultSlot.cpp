/*
 * Puts a result over 64 bytes or aligned beyond 16 on the heap, and frees that block even when
 * nothing was constructed in it.
 */
#include "lua/ResultSlot.h"

#include <new>

namespace qelt::lua {

ResultSlot::ResultSlot(const TypeInfo* type) : type_(type), data_(inline_) {
    if (type->size > sizeof(inline_) || type->align > 16) {
        data_ = ::operator new(type->size, std::align_val_t(type->align));
    }
}

ResultSlot::~ResultSlot() {
    if (live_ && type_->destroy) type_->destroy(data_);
    if (data_ != inline_) ::operator delete(data_, std::align_val_t(type_->align));
}

}  // namespace qelt::lua
