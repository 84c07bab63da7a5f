#pragma once

#include "engine/core/reflect/TypeInfo.h"
#include "lua/LuaRef.h"

namespace qelt::lua {

// A script function behind a C++ callable (std::function, event handler): calls it in a
// protected call with the signature's arguments and converts its result.
class LuaCallTarget : public CallTarget {
public:
    LuaCallTarget(LuaRef function, Signature signature);

    void call(void* const* args, void* result) override;
    bool sameTarget(const CallTarget& other) const override;

    const LuaRef& function() const noexcept { return function_; }

private:
    LuaRef function_;
    Signature signature_;
};

}  // namespace qelt::lua
