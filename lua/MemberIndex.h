#pragma once

#include <cstdint>
#include <vector>

#include <lua.h>

namespace qelt::lua {

struct MemberBinding;

// The fields and properties of one instance metatable by the identity of their name strings, so
// that an assignment finds its member without a table look-up on the Lua stack. The names are
// the member table's own keys, which that table keeps alive; a Lua string equal to one of them is
// the same string object when it is short (Lua interns those), and a long one simply misses and
// takes the table look-up.
class MemberIndex {
public:
    // Takes every string key with a light userdata value (a member binding) of the table at `table`.
    void build(lua_State* L, int table);

    const MemberBinding* find(const void* name) const noexcept {
        if (!name || slots_.empty()) return nullptr;
        for (std::size_t i = hash(name) & mask_;; i = (i + 1) & mask_) {
            const Slot& s = slots_[i];
            if (s.name == name) return s.member;
            if (!s.name) return nullptr;
        }
    }

private:
    struct Slot {
        const void* name = nullptr;
        const MemberBinding* member = nullptr;
    };

    static std::size_t hash(const void* p) noexcept {
        return static_cast<std::size_t>((reinterpret_cast<std::uintptr_t>(p) >> 4) * 0x9E3779B97F4A7C15ull >>
                                        32);
    }
    void insert(const void* name, const MemberBinding* member);

    std::vector<Slot> slots_;
    std::size_t mask_ = 0;
};

}  // namespace qelt::lua
