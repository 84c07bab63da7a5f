#pragma once

#include "engine/core/reflect/Registry.h"

namespace qelt::lua {

// Storage for one result that is not pushed as a new value userdata: inline for the usual sizes,
// destroyed with the slot once the invoker has constructed into it.
class ResultSlot {
public:
    explicit ResultSlot(const TypeInfo* type);
    ~ResultSlot();
    ResultSlot(const ResultSlot&) = delete;
    ResultSlot& operator=(const ResultSlot&) = delete;

    void* get() noexcept { return data_; }
    void setLive() noexcept { live_ = true; }

private:
    const TypeInfo* type_;
    void* data_;
    bool live_ = false;
    alignas(16) unsigned char inline_[64];
};

}  // namespace qelt::lua
