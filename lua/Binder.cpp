/*
 * Turns the reflected classes and enums into Lua tables. installGlobals walks the registry,
 * pushClassTable gives each class one table of statics, methods, enums and nested classes, and
 * setGlobalPath stores it under its dotted name. Instance metatables are built apart, when one is
 * first asked for. Both kinds are cached in the Lua registry, and their closures hold raw pointers
 * to bindings that must outlive them. Those of fields and properties belong to this Binder, so it
 * has to live as long as scripts can reach its tables.
 */
#include "lua/Binder.h"

#include <lauxlib.h>

#include <string>

#include "lua/CallPath.h"
#include "lua/Guard.h"
#include "lua/MemberAccess.h"
#include "lua/MemberIndex.h"
#include "lua/RawMethods.h"
#include "lua/ReferenceMethods.h"
#include "lua/Stack.h"
#include "lua/StackBalance.h"
#include "lua/ValueOps.h"

// The class tables: globals for every registered class and enum, the class table of statics,
// constructors, nested classes and enums, and the instance metatable of each class.
namespace qelt::lua {

namespace {

// Keys of the per-class tables in the Lua registry: the class info itself for the instance
// metatable, one byte further for the class table.
const void* instanceKey(const ClassInfo* cls) {
    return cls;
}
const void* classKey(const ClassInfo* cls) {
    return reinterpret_cast<const char*>(cls) + 1;
}

int callRaw(lua_State* L) {
    auto* entry = static_cast<const RawMethods::Entry*>(lua_touserdata(L, lua_upvalueindex(1)));
    return entry->function(L);
}

int isNullFunction(lua_State* L) {
    lua_pushboolean(L, isNull(L, 1));
    return 1;
}

// Objects whose lifeline is destroyed or empty print as "null"; a live one prints its name and
// class, such as "Door (GameObject)". Other userdata print their class or type name and their
// address.
int instanceToString(lua_State* L) {
    UdHeader* h = toUserdata(L, 1);
    if (!h) return luaL_tolstring(L, 1, nullptr), 1;
    if (h->kind == UdKind::Object) {
        ObjectLifeline* life = static_cast<ObjectUd*>(h)->lifeline.get();
        if (life->destroyed || !life->object) {
            lua_pushliteral(L, "null");
        } else {
            std::string s = life->object->name() + " (" + std::string(h->cls->name()) + ")";
            lua_pushlstring(L, s.data(), s.size());
        }
        return 1;
    }
    lua_pushfstring(L, "%s: %p", std::string(h->cls ? h->cls->name() : h->type->name).c_str(),
                    lua_touserdata(L, 1));
    return 1;
}

// Two wrappers are equal when both are shared and hold the same pointer, since Lua by itself
// compares userdata by identity. Any other pair gives false.
int sharedEq(lua_State* L) {
    UdHeader* a = toUserdata(L, 1);
    UdHeader* b = toUserdata(L, 2);
    lua_pushboolean(L, a && b && a->kind == UdKind::Shared && b->kind == UdKind::Shared &&
                           static_cast<SharedUd*>(a)->pointer == static_cast<SharedUd*>(b)->pointer);
    return 1;
}

}  // namespace

// ---- Binder

Binder::Binder(lua_State* L, std::shared_ptr<EnvState> env) : env_(std::move(env)) {
    *static_cast<EnvState**>(lua_getextraspace(L)) = env_.get();
    env_->binder = this;
    // Weak values let the cache find an object's userdata again without keeping it from being
    // collected.
    lua_newtable(L);
    lua_newtable(L);
    lua_pushliteral(L, "v");
    lua_setfield(L, -2, "__mode");
    lua_setmetatable(L, -2);
    objectCacheRef_ = luaL_ref(L, LUA_REGISTRYINDEX);
}

// Each call adds a new binding. Lua keeps its raw address as light userdata, so the container must
// be a deque, whose elements stay put as it grows; a vector would move them.
MemberBinding* Binder::memberBinding(const Member& member) {
    MemberBinding& mb = members_.emplace_back();
    if (const FieldInfo* f = member.field()) {
        mb.kind = MemberBinding::Kind::Field;
        mb.field = f;
        mb.owner = f->owner();
    } else {
        mb.kind = MemberBinding::Kind::Property;
        mb.property = member.property();
        mb.owner = mb.property->owner();
    }
    chooseAccessors(mb);
    return &mb;
}

void Binder::addRawMethods(lua_State* L, const ClassInfo* cls, int membersIndex, bool statics) {
    // Bases first, so that a derived class's own raw method wins.
    if (cls->base()) addRawMethods(L, cls->base(), membersIndex, statics);
    for (const RawMethods::Entry* e : RawMethods::of(cls)) {
        if (e->isStatic != statics) continue;
        lua_pushlightuserdata(L, const_cast<RawMethods::Entry*>(e));
        lua_pushcclosure(L, guarded<callRaw>, 1);
        lua_setfield(L, membersIndex, e->name.c_str());
    }
}

void Binder::pushInstanceMetatable(lua_State* L, const ClassInfo* cls) {
    // A hit leaves the table on the stack as the result; a miss leaves nil, which has to go before
    // building.
    if (lua_rawgetp(L, LUA_REGISTRYINDEX, instanceKey(cls)) == LUA_TTABLE) return;
    lua_pop(L, 1);
    buildInstanceMetatable(L, cls);
}

void Binder::buildInstanceMetatable(lua_State* L, const ClassInfo* cls) {
    StackBalance balance(L, 1, "an instance metatable");
    lua_checkstack(L, 8);
    lua_newtable(L);
    const int mt = lua_gettop(L);
    lua_newtable(L);
    const int members = lua_gettop(L);
    for (const auto& [name, member] : cls->members()) {
        switch (member.kind) {
            case MemberKind::Field:
                if (member.field()->isStatic()) continue;
                lua_pushlightuserdata(L, memberBinding(member));
                break;
            case MemberKind::Property:
                if (member.property()->isStatic()) continue;
                lua_pushlightuserdata(L, memberBinding(member));
                break;
            case MemberKind::Method: {
                bool instance = false;
                // One non-static overload is enough: a name with both static and instance
                // overloads appears here and in the class table.
                for (const Overload* o : member.method()->overloads()) instance = instance || !o->isStatic();
                if (!instance) continue;
                pushMethodClosure(L, cls, member.method());
                break;
            }
            default:
                continue;
        }
        lua_setfield(L, members, name.c_str());
    }
    if (cls->isObject()) setFunction(L, members, "IsNull", isNullFunction);
    // Comes after the reflected members because a raw method of the same name replaces their
    // entry.
    addRawMethods(L, cls, members, false);

    lua_pushvalue(L, members);
    lua_pushcclosure(L, instanceIndex, 1);
    lua_setfield(L, mt, "__index");
    lua_pushvalue(L, members);
    // The index is built from the finished member table and reaches instanceNewIndex as its second
    // upvalue by address, which the deque keeps stable.
    MemberIndex& index = memberIndexes_.emplace_back();
    index.build(L, members);
    lua_pushlightuserdata(L, &index);
    lua_pushcclosure(L, guarded<instanceNewIndex>, 2);
    lua_setfield(L, mt, "__newindex");
    lua_pushlstring(L, cls->fullName().data(), cls->fullName().size());
    lua_setfield(L, mt, "__name");
    setFunction(L, mt, "__tostring", guarded<instanceToString>);
    if (!cls->isObject()) setFunction(L, mt, "__eq", sharedEq);
    // Math kinds take value metamethods and no finalizer; userdata of other classes go through
    // finalizeUserdata when collected.
    if (TypeKind math = mathKindOf(cls); math != TypeKind::Other) {
        addValueMetamethods(L, math, mt);
    } else {
        setFunction(L, mt, "__gc", finalizeUserdata);
    }
    lua_pop(L, 1);  // the member table, kept by the metamethods
    lua_pushvalue(L, mt);
    lua_rawsetp(L, LUA_REGISTRYINDEX, instanceKey(cls));
}

void Binder::pushReferenceMetatable(lua_State* L, const TypeInfo* type) {
    if (lua_rawgetp(L, LUA_REGISTRYINDEX, type) == LUA_TTABLE) return;
    lua_pop(L, 1);
    StackBalance balance(L, 1, "a reference metatable");
    lua_newtable(L);
    fillReferenceMetatable(L, type, lua_gettop(L));
    lua_pushvalue(L, -1);
    lua_rawsetp(L, LUA_REGISTRYINDEX, type);
}

void Binder::pushEnumTable(lua_State* L, const EnumInfo* info) {
    StackBalance balance(L, 1, "an enum table");
    lua_createtable(L, 0, static_cast<int>(info->entries().size()));
    for (const auto& e : info->entries()) {
        lua_pushinteger(L, e.value);
        lua_setfield(L, -2, e.name.c_str());
    }
}

void Binder::pushClassTable(lua_State* L, const ClassInfo* cls) {
    if (lua_rawgetp(L, LUA_REGISTRYINDEX, classKey(cls)) == LUA_TTABLE) return;
    lua_pop(L, 1);
    buildClassTable(L, cls);
}

void Binder::buildClassTable(lua_State* L, const ClassInfo* cls) {
    StackBalance balance(L, 1, "a class table");
    lua_checkstack(L, 8);
    lua_newtable(L);
    const int table = lua_gettop(L);
    // Registered before its members so that nested classes referring back find it.
    lua_pushvalue(L, table);
    lua_rawsetp(L, LUA_REGISTRYINDEX, classKey(cls));
    lua_newtable(L);
    const int statics = lua_gettop(L);
    for (const auto& [name, member] : cls->members()) {
        switch (member.kind) {
            case MemberKind::Field:
                if (!member.field()->isStatic()) continue;
                lua_pushlightuserdata(L, memberBinding(member));
                // Static fields and properties stay out of the class table itself. Lua consults
                // __index and __newindex only for absent keys, so a raw entry would hand the
                // script the binding pointer on a read and be overwritten on a write.
                lua_setfield(L, statics, name.c_str());
                continue;
            case MemberKind::Property:
                if (!member.property()->isStatic()) continue;
                lua_pushlightuserdata(L, memberBinding(member));
                lua_setfield(L, statics, name.c_str());
                continue;
            case MemberKind::Method:
                // Instance methods are included, so a script can also call one through the class
                // and pass the object first.
                pushMethodClosure(L, cls, member.method());
                break;
            case MemberKind::Enum:
                pushEnumTable(L, member.enumeration());
                break;
            case MemberKind::Class:
                pushClassTable(L, member.nestedClass());
                break;
            default:
                continue;
        }
        lua_setfield(L, table, name.c_str());
    }
    addRawMethods(L, cls, table, true);

    lua_newtable(L);
    const int mt = lua_gettop(L);
    lua_pushvalue(L, statics);
    lua_pushcclosure(L, guarded<staticIndex>, 1);
    lua_setfield(L, mt, "__index");
    lua_pushvalue(L, statics);
    lua_pushcclosure(L, guarded<staticNewIndex>, 1);
    lua_setfield(L, mt, "__newindex");
    lua_pushlstring(L, cls->fullName().data(), cls->fullName().size());
    lua_setfield(L, mt, "__name");
    if (const MethodInfo* ctors = cls->constructors()) {
        pushMethodClosure(L, cls, ctors);
        lua_setfield(L, table, "new");
        // callConstructor drops the class table from the arguments and then reads the binding from
        // upvalue 1, so it needs this closure even where "new" is a plain C function.
        lua_pushlightuserdata(L, methodBinding(cls, ctors));
        lua_pushcclosure(L, callConstructor, 1);
        lua_setfield(L, mt, "__call");
    }
    // Attached last, so that every lua_setfield on the class table above stored plainly, with no
    // __newindex in the way.
    lua_setmetatable(L, table);
    lua_pop(L, 1);  // the static member table, kept by the metamethods
}

// Splits the dotted path and walks down from the global table. For "a.b.C" it finds or creates a,
// then b inside it, and stores the value in b as C.
void Binder::setGlobalPath(lua_State* L, std::string_view path) {
    // The value to store is at the top; intermediate tables are created as needed.
    StackBalance balance(L, -1, "a global path");
    const int value = lua_gettop(L);
    lua_pushglobaltable(L);
    std::size_t start = 0;
    while (true) {
        std::size_t dot = path.find('.', start);
        std::string part(
            path.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
        if (dot == std::string_view::npos) {
            lua_pushvalue(L, value);
            lua_setfield(L, -2, part.c_str());
            break;
        }
        // Anything that is not a table, nil included, is replaced by a new one. With the copy on
        // top, the parent sits at -3.
        if (lua_getfield(L, -1, part.c_str()) != LUA_TTABLE) {
            lua_pop(L, 1);
            lua_newtable(L);
            lua_pushvalue(L, -1);
            lua_setfield(L, -3, part.c_str());
        }
        lua_remove(L, -2);
        start = dot + 1;
    }
    lua_pop(L, 2);  // the innermost table and the value
}

void Binder::installGlobals(lua_State* L) {
    StackBalance balance(L, 0, "the globals");
    // A class already built as a member of another comes from the cache, so its global path and
    // its parent lead to the same table.
    for (const ClassInfo* cls : Registry::instance().classes()) {
        pushClassTable(L, cls);
        setGlobalPath(L, cls->fullName());
    }
    for (const EnumInfo* e : Registry::instance().enums()) {
        pushEnumTable(L, e);
        setGlobalPath(L, e->fullName());
    }
    // The same function serves obj:IsNull() in object metatables, where the object is argument 1
    // as well.
    lua_pushcfunction(L, isNullFunction);
    lua_setglobal(L, "IsNull");
}

}  // namespace qelt::lua
