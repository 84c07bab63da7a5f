/*
 * Fills a hash table with linear probing from a member table on the Lua stack, sized to a power of
 * two so that a mask wraps the probes.
 */
#include "lua/MemberIndex.h"

#include <utility>

namespace qelt::lua {

void MemberIndex::build(lua_State* L, int table) {
    table = lua_absindex(L, table);
    std::vector<std::pair<const void*, const MemberBinding*>> entries;
    lua_pushnil(L);
    while (lua_next(L, table)) {
        if (lua_type(L, -2) == LUA_TSTRING && lua_type(L, -1) == LUA_TLIGHTUSERDATA) {
            entries.emplace_back(lua_topointer(L, -2),
                                 static_cast<const MemberBinding*>(lua_touserdata(L, -1)));
        }
        lua_pop(L, 1);
    }
    // At most half full, so that a miss ends at an empty slot after a short run.
    std::size_t capacity = 4;
    while (capacity < entries.size() * 2) capacity *= 2;
    // Five entries give 16 slots, as 4 and 8 are below the ten wanted. The assignment also drops
    // an earlier build.
    slots_.assign(capacity, Slot{});
    mask_ = capacity - 1;
    for (const auto& [name, member] : entries) insert(name, member);
}

void MemberIndex::insert(const void* name, const MemberBinding* member) {
    std::size_t i = hash(name) & mask_;
    while (slots_[i].name) i = (i + 1) & mask_;
    slots_[i] = {name, member};
}

}  // namespace qelt::lua
