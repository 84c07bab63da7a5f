#include "lua/Binder.h"

#include <lauxlib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <memory>
#include <new>
#include <string>

#include "lua/Guard.h"
#include "lua/LuaCallTarget.h"
#include "lua/MemberIndex.h"
#include "lua/RawMethods.h"
#include "lua/Stack.h"
#include "lua/ValueOps.h"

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

const Owner kStaticStorage{};

std::string nameOf(const Overload* ov, const char* member = nullptr) {
    std::string s(ov->owner()->name());
    if (member) s += std::string(".") + member;
    return s;
}

// ---- Argument slots of one call, on the C stack for the usual sizes.

class ArgFrame {
public:
    static constexpr int kMax = 16;
    static constexpr int kInline = 8;
    static constexpr std::size_t kSize = 64;

    ArgFrame() = default;
    ArgFrame(const ArgFrame&) = delete;
    ArgFrame& operator=(const ArgFrame&) = delete;
    ~ArgFrame() {
        for (int i = liveCount_ - 1; i >= 0; --i) live_[i].type->destroy(live_[i].pointer);
        for (int i = 0; i < heapCount_; ++i) ::operator delete(heap_[i].pointer, std::align_val_t(heap_[i].align));
    }

    void* slot(int index, const TypeInfo* type) {
        void* p;
        if (index < kInline && type->size <= kSize && type->align <= 16) {
            p = inline_[index];
        } else {
            p = ::operator new(type->size ? type->size : 1, std::align_val_t(type->align));
            heap_[heapCount_++] = {p, type->align};
        }
        if (!type->trivial) {
            type->construct(p);
            live_[liveCount_++] = {type, p};
        }
        return p;
    }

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

// Storage for one result that is not pushed as a new value userdata.
class ResultSlot {
public:
    explicit ResultSlot(const TypeInfo* type) : type_(type), data_(inline_) {
        if (type->size > sizeof(inline_) || type->align > 16) {
            data_ = ::operator new(type->size, std::align_val_t(type->align));
        }
    }
    ~ResultSlot() {
        if (live_ && type_->destroy) type_->destroy(data_);
        if (data_ != inline_) ::operator delete(data_, std::align_val_t(type_->align));
    }
    void* get() noexcept { return data_; }
    void setLive() noexcept { live_ = true; }

private:
    const TypeInfo* type_;
    void* data_;
    bool live_ = false;
    alignas(16) unsigned char inline_[64];
};

bool isValueKind(TypeKind kind) {
    return isMathKind(kind) || kind == TypeKind::Struct;
}

bool needsOwner(TypeKind kind) {
    return kind == TypeKind::Array || kind == TypeKind::Map || kind == TypeKind::Multicast;
}

[[noreturn]] void argumentError(lua_State* L, const Overload* ov, const char* method, int param, int index,
                                const char* problem) {
    luaL_error(L, "bad argument #%d to '%s' (%s %s, got %s)", param + 1, nameOf(ov, method).c_str(),
               std::string(ov->params()[param].type->name).c_str(), problem, describeValue(L, index).c_str());
    std::abort();
}

// Reads the arguments at first.., calls, pushes the result (and values of out parameters that
// are not value userdata). Value-type arguments are passed by pointer into their userdata, so
// `Vector3&` parameters fill the script's value in place.
int invokeOverload(lua_State* L, const Overload* ov, void* self, int first, const char* method) {
    const auto params = ov->params();
    const int n = static_cast<int>(params.size());
    if (n > ArgFrame::kMax) luaL_error(L, "'%s' has too many parameters for scripts", nameOf(ov, method).c_str());
    ArgFrame frame;
    unsigned outMask = 0;
    for (int i = 0; i < n; ++i) {
        const ParamInfo& p = params[i];
        const TypeInfo* t = p.type;
        const int index = first + i;
        if (t->kind == TypeKind::Rest) {
            auto* rest = static_cast<VarArgs*>(frame.slot(i, t));
            const TypeInfo* any = typeOf<Value>();
            for (int at = index; at <= lua_gettop(L); ++at) readSlot(L, at, any, &rest->values.emplace_back());
            frame.args[i] = rest;
            continue;
        }
        if (isValueKind(t->kind)) {
            void* direct = toValue(L, index, t);
            if (!direct) argumentError(L, ov, method, i, index, p.out ? "expected to fill" : "expected");
            frame.args[i] = direct;
            continue;
        }
        void* slot = frame.slot(i, t);
        if (!readSlot(L, index, t, slot)) argumentError(L, ov, method, i, index, "expected");
        if (!p.nullable && t->kind == TypeKind::Object && !t->object->load(slot)) {
            argumentError(L, ov, method, i, index, "expected (not nil)");
        }
        frame.args[i] = slot;
        if (p.out) outMask |= 1u << i;
    }
    frame.args[n] = nullptr;

    const TypeInfo* rt = ov->result();
    int results = 0;
    if (rt->kind == TypeKind::Void) {
        ov->invoke(self, frame.args, nullptr);
    } else if (isValueKind(rt->kind)) {
        // The result is constructed straight into a new userdata; its metatable (and finalizer)
        // is set only once it exists.
        auto* h = static_cast<UdHeader*>(lua_newuserdatauv(L, sizeof(UdHeader) + rt->size, 0));
        new (h) UdHeader();
        h->kind = UdKind::Value;
        h->type = rt;
        h->cls = rt->cls;
        h->magic = 0;
        ov->invoke(self, frame.args, valuePayload(h));
        h->magic = kUserdataMagic;
        Binder::of(L).pushInstanceMetatable(L, rt->cls);
        lua_setmetatable(L, -2);
        results = 1;
    } else {
        ResultSlot result(rt);
        ov->invoke(self, frame.args, result.get());
        result.setLive();
        pushSlot(L, rt, result.get(), nullptr);
        results = 1;
    }
    for (int i = 0; outMask && i < n; ++i) {
        if (outMask & (1u << i)) {
            pushSlot(L, params[i].type, frame.args[i], nullptr);
            ++results;
        }
    }
    return results;
}

// The instance pointer the members of `owner` expect, from the userdata at `index`; `what` is
// the member's name for messages, or nullptr to take it from the key at stack slot 2.
[[gnu::noinline]] void* selfForSlow(lua_State* L, int index, const ClassInfo* owner, const char* what) {
    if (!what) what = lua_tostring(L, 2);
    UdHeader* h = toUserdata(L, index);
    if (!h || !h->cls || !h->cls->derivesFrom(owner)) {
        luaL_error(L, "bad self for '%s.%s' (%s expected, got %s)", std::string(owner->name()).c_str(), what,
                   std::string(owner->name()).c_str(), describeValue(L, index).c_str());
    }
    switch (h->kind) {
        case UdKind::Object: {
            ObjectLifeline* life = static_cast<ObjectUd*>(h)->lifeline.get();
            if (life->destroyed || !life->object) raiseDestroyed(L, h->cls);
            return life->object;
        }
        case UdKind::Shared: return h->cls->toBase(static_cast<SharedUd*>(h)->pointer.get(), owner);
        case UdKind::Value: return h->cls->toBase(valuePayload(h), owner);
        default: luaL_error(L, "bad self for '%s'", what);
    }
    return nullptr;
}

// The usual case inline: a live engine object of exactly the owner's class.
[[gnu::always_inline]] inline void* selfFor(lua_State* L, int index, const ClassInfo* owner, const char* what) {
    UdHeader* h = toUserdata(L, index);
    if (h && h->kind == UdKind::Object && h->cls == owner) {
        ObjectLifeline* life = static_cast<ObjectUd*>(h)->lifeline.get();
        if (!life->destroyed && life->object) return life->object;
    }
    return selfForSlow(L, index, owner, what);
}

// ---- Methods

void storeObjectSlot(const TypeInfo* t, void* slot, Object* object) {
    t->object->store(slot, object);
}

FastKind fastKindOf(const TypeInfo* t, bool isResult) {
    switch (t->kind) {
        case TypeKind::Void: return isResult ? FastKind::Void : FastKind::None;
        case TypeKind::Bool: return FastKind::Bool;
        case TypeKind::Int32: return FastKind::Int32;
        case TypeKind::Int64: return FastKind::Int64;
        case TypeKind::Float: return FastKind::Float;
        case TypeKind::Double: return FastKind::Double;
        case TypeKind::Object: return t->trivial ? FastKind::Object : FastKind::None;
        case TypeKind::Struct: return FastKind::Value;
        default: return isMathKind(t->kind) ? FastKind::Value : FastKind::None;
    }
}

FastPlan planFor(const Overload* ov) {
    FastPlan plan;
    if (!ov || ov->arity() > FastPlan::kMaxParams) return plan;
    for (std::size_t i = 0; i < ov->arity(); ++i) {
        const ParamInfo& p = ov->params()[i];
        FastKind k = fastKindOf(p.type, false);
        // Non-value out parameters come back as extra results: the generic path does that.
        if (k == FastKind::None || (p.out && k != FastKind::Value) || (k == FastKind::Object && !p.nullable)) {
            return plan;
        }
        plan.params[i] = k;
    }
    plan.result = fastKindOf(ov->result(), true);
    if (plan.result == FastKind::None) return plan;
    plan.arity = static_cast<std::uint8_t>(ov->arity());
    plan.usable = true;
    return plan;
}

[[gnu::noinline]] int callMethodGeneric(lua_State* L, MethodBinding* b);

// The short path: arguments straight from the stack into small slots, one invoker call, the
// result pushed by kind. Anything unusual (a number that is not an integer for an int, a wrong
// kind) falls back to the generic path, which converts leniently or reports the error.
int callMethodFast(lua_State* L, MethodBinding* b) {
    const Overload* ov = b->single;
    const FastPlan& plan = b->plan;
    // Like a hand-written C function, the short path reads its parameters by position and
    // leaves extra arguments alone; a missing or unfitting one sends the call down the generic path.
    const int first = ov->isStatic() ? 1 : 2;
    union Cell {
        bool b;
        std::int32_t i32;
        std::int64_t i64;
        float f;
        double d;
        Object* o;
    };
    Cell cells[FastPlan::kMaxParams];
    void* args[FastPlan::kMaxParams + 1];
    for (int i = 0; i < plan.arity; ++i) {
        const int index = first + i;
        int ok = 1;
        switch (plan.params[i]) {
            case FastKind::Int32: {
                lua_Integer v = lua_tointegerx(L, index, &ok);
                cells[i].i32 = static_cast<std::int32_t>(v);
                args[i] = &cells[i];
                break;
            }
            case FastKind::Int64: {
                cells[i].i64 = lua_tointegerx(L, index, &ok);
                args[i] = &cells[i];
                break;
            }
            case FastKind::Float:
            case FastKind::Double: {
                lua_Number v = lua_tonumberx(L, index, &ok);
                if (plan.params[i] == FastKind::Float) cells[i].f = static_cast<float>(v);
                else cells[i].d = v;
                args[i] = &cells[i];
                break;
            }
            case FastKind::Bool: {
                int t = lua_type(L, index);
                ok = t == LUA_TBOOLEAN || t == LUA_TNIL;
                cells[i].b = lua_toboolean(L, index) != 0;
                args[i] = &cells[i];
                break;
            }
            case FastKind::Value: {
                void* p = toValue(L, index, ov->params()[i].type);
                ok = p != nullptr;
                args[i] = p;
                break;
            }
            case FastKind::Object: {
                if (lua_isnil(L, index)) {
                    cells[i].o = nullptr;
                } else {
                    UdHeader* h = toUserdata(L, index);
                    const TypeInfo* t = ov->params()[i].type;
                    ok = h && h->kind == UdKind::Object && h->cls->derivesFrom(t->cls);
                    if (ok) cells[i].o = static_cast<ObjectUd*>(h)->lifeline->object;
                }
                // The slot holds a T*; store it through the type's own conversion.
                if (ok) storeObjectSlot(ov->params()[i].type, &cells[i], cells[i].o);
                args[i] = &cells[i];
                break;
            }
            default: ok = 0; break;
        }
        if (!ok) return callMethodGeneric(L, b);
    }
    args[plan.arity] = nullptr;
    void* self = ov->isStatic() ? nullptr : selfFor(L, 1, ov->owner(), b->method->name().data());
    Cell result;
    switch (plan.result) {
        case FastKind::Void: ov->invoke(self, args, nullptr); return 0;
        case FastKind::Bool: ov->invoke(self, args, &result); lua_pushboolean(L, result.b); return 1;
        case FastKind::Int32: ov->invoke(self, args, &result); lua_pushinteger(L, result.i32); return 1;
        case FastKind::Int64: ov->invoke(self, args, &result); lua_pushinteger(L, result.i64); return 1;
        case FastKind::Float: ov->invoke(self, args, &result); lua_pushnumber(L, result.f); return 1;
        case FastKind::Double: ov->invoke(self, args, &result); lua_pushnumber(L, result.d); return 1;
        case FastKind::Object: {
            const TypeInfo* rt = ov->result();
            ov->invoke(self, args, &result);
            pushObject(L, rt->object->load(&result), rt->cls);
            return 1;
        }
        case FastKind::Value: {
            const TypeInfo* rt = ov->result();
            auto* h = static_cast<UdHeader*>(lua_newuserdatauv(L, sizeof(UdHeader) + rt->size, 0));
            new (h) UdHeader();
            h->kind = UdKind::Value;
            h->type = rt;
            h->cls = rt->cls;
            h->magic = 0;
            ov->invoke(self, args, valuePayload(h));
            h->magic = kUserdataMagic;
            Binder::of(L).pushInstanceMetatable(L, rt->cls);
            lua_setmetatable(L, -2);
            return 1;
        }
        default: return callMethodGeneric(L, b);
    }
}

// ---- Shape-specialised short paths: for the usual signatures (up to two parameters of the
// simple kinds) a caller compiled for exactly that shape, with no per-call dispatch on kinds.

union FastCell {
    bool b;
    std::int32_t i32;
    float f;
    Object* o;
};

template <FastKind K>
[[gnu::always_inline]] inline bool readFast(lua_State* L, int index, const ParamInfo& p, FastCell& cell, void*& arg) {
    int ok = 1;
    if constexpr (K == FastKind::Int32) {
        cell.i32 = static_cast<std::int32_t>(lua_tointegerx(L, index, &ok));
        arg = &cell;
    } else if constexpr (K == FastKind::Float) {
        cell.f = static_cast<float>(lua_tonumberx(L, index, &ok));
        arg = &cell;
    } else if constexpr (K == FastKind::Bool) {
        int t = lua_type(L, index);
        ok = t == LUA_TBOOLEAN || t == LUA_TNIL;
        cell.b = lua_toboolean(L, index) != 0;
        arg = &cell;
    } else if constexpr (K == FastKind::Value) {
        arg = toValue(L, index, p.type);
        ok = arg != nullptr;
    } else if constexpr (K == FastKind::Object) {
        Object* o = nullptr;
        if (!lua_isnil(L, index)) {
            UdHeader* h = toUserdata(L, index);
            ok = h && h->kind == UdKind::Object && h->cls->derivesFrom(p.type->cls);
            if (ok) o = static_cast<ObjectUd*>(h)->lifeline->object;
        }
        if (ok) p.type->object->store(&cell, o);
        arg = &cell;
    }
    return ok != 0;
}

template <FastKind R>
[[gnu::always_inline]] inline int invokeFast(lua_State* L, const Overload* ov, void* self, void* const* args) {
    if constexpr (R == FastKind::Void) {
        ov->invoke(self, args, nullptr);
        return 0;
    } else if constexpr (R == FastKind::Value) {
        const TypeInfo* rt = ov->result();
        auto* h = static_cast<UdHeader*>(lua_newuserdatauv(L, sizeof(UdHeader) + rt->size, 0));
        new (h) UdHeader();
        h->kind = UdKind::Value;
        h->type = rt;
        h->cls = rt->cls;
        h->magic = 0;
        ov->invoke(self, args, valuePayload(h));
        h->magic = kUserdataMagic;
        Binder::of(L).pushInstanceMetatable(L, rt->cls);
        lua_setmetatable(L, -2);
        return 1;
    } else {
        union {
            bool b;
            std::int32_t i32;
            std::int64_t i64;
            float f;
            double d;
            void* p;
        } result;
        ov->invoke(self, args, &result);
        if constexpr (R == FastKind::Bool) lua_pushboolean(L, result.b);
        else if constexpr (R == FastKind::Int32) lua_pushinteger(L, result.i32);
        else if constexpr (R == FastKind::Int64) lua_pushinteger(L, result.i64);
        else if constexpr (R == FastKind::Float) lua_pushnumber(L, result.f);
        else if constexpr (R == FastKind::Double) lua_pushnumber(L, result.d);
        else if constexpr (R == FastKind::Object) pushObject(L, ov->result()->object->load(&result), ov->result()->cls);
        return 1;
    }
}

template <bool Static, FastKind R, FastKind... P>
[[gnu::always_inline]] inline int shapedCall(lua_State* L, MethodBinding* b) {
    const Overload* ov = b->single;
    constexpr int n = static_cast<int>(sizeof...(P));
    constexpr int first = Static ? 1 : 2;
    FastCell cells[n > 0 ? n : 1];
    void* args[n + 1];
    args[n] = nullptr;
    const bool ok = [&]<std::size_t... I>(std::index_sequence<I...>) {
        return (readFast<P>(L, first + static_cast<int>(I), ov->params()[I], cells[I], args[I]) && ...);
    }(std::make_index_sequence<n>{});
    if (!ok) return callMethodGeneric(L, b);
    void* self = nullptr;
    if constexpr (!Static) self = selfFor(L, 1, ov->owner(), b->method->name().data());
    return invokeFast<R>(L, ov, self, args);
}

// A method's caller with the error boundary around it: a C++ exception becomes a Lua error
// raised after the handler is left, and the calling thread is recorded for calls back into Lua.
template <MethodCaller F>
int guardedCall(lua_State* L, MethodBinding* b) {
    try {
        CallScope scope(L);
        return F(L, b);
    } catch (...) {
        keepExceptionText(L);
    }
    return lua_error(L);
}

// Picks the caller of a shape: the result, then each parameter in turn.
template <bool Static, FastKind R, FastKind... Chosen>
MethodCaller pickShape(const FastPlan& plan, int next) {
    if (next == plan.arity) return &guardedCall<&shapedCall<Static, R, Chosen...>>;
    if constexpr (sizeof...(Chosen) < 2) {
        switch (plan.params[next]) {
            case FastKind::Int32: return pickShape<Static, R, Chosen..., FastKind::Int32>(plan, next + 1);
            case FastKind::Float: return pickShape<Static, R, Chosen..., FastKind::Float>(plan, next + 1);
            case FastKind::Bool: return pickShape<Static, R, Chosen..., FastKind::Bool>(plan, next + 1);
            case FastKind::Value: return pickShape<Static, R, Chosen..., FastKind::Value>(plan, next + 1);
            case FastKind::Object: return pickShape<Static, R, Chosen..., FastKind::Object>(plan, next + 1);
            default: return nullptr;
        }
    }
    return nullptr;
}

template <bool Static>
MethodCaller pickResult(const FastPlan& plan) {
    switch (plan.result) {
        case FastKind::Void: return pickShape<Static, FastKind::Void>(plan, 0);
        case FastKind::Bool: return pickShape<Static, FastKind::Bool>(plan, 0);
        case FastKind::Int32: return pickShape<Static, FastKind::Int32>(plan, 0);
        case FastKind::Int64: return pickShape<Static, FastKind::Int64>(plan, 0);
        case FastKind::Float: return pickShape<Static, FastKind::Float>(plan, 0);
        case FastKind::Double: return pickShape<Static, FastKind::Double>(plan, 0);
        case FastKind::Value: return pickShape<Static, FastKind::Value>(plan, 0);
        case FastKind::Object: return pickShape<Static, FastKind::Object>(plan, 0);
        default: return nullptr;
    }
}

// The guarded caller of a method: compiled for its exact shape when it has a usual one, else the
// short path with a per-call dispatch on kinds, else the generic path with overload resolution.
MethodCaller entryFor(const Overload* single, const FastPlan& plan) {
    if (single && plan.usable && plan.arity <= 2) {
        if (MethodCaller shaped = single->isStatic() ? pickResult<true>(plan) : pickResult<false>(plan)) return shaped;
    }
    if (single && plan.usable) return &guardedCall<&callMethodFast>;
    return &guardedCall<&callMethodGeneric>;
}

// A method closure with its binding as upvalue (for methods beyond the trampolines).
int callMethod(lua_State* L) {
    auto* b = static_cast<MethodBinding*>(lua_touserdata(L, lua_upvalueindex(1)));
    return b->entry(L, b);
}

// Method bindings do not depend on the environment, so they are kept once for the program, and
// the first ones get a light C function of their own (reading an upvalue costs more than the
// rest of a short call). A trampoline jumps straight to its method's guarded caller.
constexpr int kTrampolines = 2048;
MethodBinding* trampolineSlots[kTrampolines];

template <int N>
int trampoline(lua_State* L) {
    MethodBinding* b = trampolineSlots[N];
    return b->entry(L, b);
}

template <int... N>
constexpr std::array<lua_CFunction, sizeof...(N)> makeTrampolines(std::integer_sequence<int, N...>) {
    return {trampoline<N>...};
}

const std::array<lua_CFunction, kTrampolines> trampolines = makeTrampolines(std::make_integer_sequence<int, kTrampolines>{});

struct MethodBindings {
    std::mutex mutex;
    std::deque<MethodBinding> bindings;
    std::map<std::pair<const ClassInfo*, const MethodInfo*>, MethodBinding*> index;
    int nextSlot = 0;
};

MethodBindings& methodBindings() {
    static MethodBindings b;
    return b;
}

// Trailing nil arguments stand for arguments left out (to a script f(nil) is f()): how many
// of the arguments at the end are nil.
int trailingNils(lua_State* L, int top) {
    int n = 0;
    while (n < top && lua_isnil(L, top - n)) ++n;
    return n;
}

int callMethodGeneric(lua_State* L, MethodBinding* b) {
    const char* name = b->method->name().data();
    const int top = lua_gettop(L);
    const int omittable = trailingNils(L, top);
    const Overload* ov = b->single;
    if (ov) {
        const int expected = static_cast<int>(ov->arity()) + (ov->isStatic() ? 0 : 1);
        const bool fits = ov->isVariadic() ? top >= expected - 1
                                           : top == expected || (top > expected && top - expected <= omittable);
        if (!fits) {
            luaL_error(L, "wrong number of arguments to '%s' (expected %d, got %d)", nameOf(ov, name).c_str(),
                       static_cast<int>(ov->arity()), ov->isStatic() ? top : top - 1);
        }
    } else {
        // Overloads by argument count, then by how well the arguments fit. An overload that
        // leaves trailing nils out fits better than one that reads them as empty values, so
        // SendBytes(nil) is SendBytes().
        int best = -1;
        for (const Overload* candidate : b->method->overloads()) {
            const int first = candidate->isStatic() ? 1 : 2;
            int score = 1;
            if (candidate->isVariadic()) {
                if (!candidate->acceptsCount(static_cast<std::size_t>(std::max(0, top - first + 1)))) continue;
            } else {
                const int left = top - first + 1 - static_cast<int>(candidate->arity());
                if (left < 0 || left > omittable) continue;
                score += 2 * left;
            }
            if (!candidate->isStatic()) {
                UdHeader* h = toUserdata(L, 1);
                if (!h || !h->cls || !h->cls->derivesFrom(candidate->owner())) continue;
            }
            for (std::size_t i = 0; i < candidate->arity() && score > 0; ++i) {
                if (candidate->params()[i].type->kind == TypeKind::Rest) break;
                int s = fitScore(L, first + static_cast<int>(i), candidate->params()[i]);
                score = s == 0 ? 0 : score + s;
            }
            if (score > best && score > 0) {
                best = score;
                ov = candidate;
            }
        }
        if (!ov) {
            std::string got;
            for (int i = 1; i <= top; ++i) got += (i > 1 ? ", " : "") + describeValue(L, i);
            luaL_error(L, "no overload of '%s.%s' takes (%s)", std::string(b->cls->name()).c_str(), name,
                       got.c_str());
        }
    }
    void* self = ov->isStatic() ? nullptr : selfFor(L, 1, ov->owner(), name);
    return invokeOverload(L, ov, self, ov->isStatic() ? 1 : 2, name);
}

// Class(...) as a constructor: drops the class table and calls `new`.
int callConstructor(lua_State* L) {
    lua_remove(L, 1);
    return callMethod(L);
}

int callRaw(lua_State* L) {
    auto* entry = static_cast<const RawMethods::Entry*>(lua_touserdata(L, lua_upvalueindex(1)));
    return entry->function(L);
}

int isNullFunction(lua_State* L) {
    lua_pushboolean(L, isNull(L, 1));
    return 1;
}

// ---- Members

int getMember(lua_State* L, const MemberBinding* mb, void* self, int selfIndex) {
    if (mb->kind == MemberBinding::Kind::Field) {
        const TypeInfo* t = mb->field->type();
        void* address = mb->field->address(self);
        switch (t->kind) {
            case TypeKind::Float: lua_pushnumber(L, *static_cast<float*>(address)); return 1;
            case TypeKind::Int32: lua_pushinteger(L, *static_cast<std::int32_t*>(address)); return 1;
            case TypeKind::Bool: lua_pushboolean(L, *static_cast<bool*>(address)); return 1;
            default: break;
        }
        if (!needsOwner(t->kind)) {
            pushSlot(L, t, address, nullptr);
        } else if (!selfIndex) {
            pushSlot(L, t, address, &kStaticStorage);
        } else {
            Owner owner;
            owner.parentIndex = selfIndex;
            UdHeader* h = toUserdata(L, selfIndex);
            if (h && h->kind == UdKind::Object) owner.lifeline = static_cast<ObjectUd*>(h)->lifeline;
            pushSlot(L, t, address, &owner);
        }
        return 1;
    }
    const Overload* getter = mb->property->getter();
    if (!getter) {
        luaL_error(L, "'%s.%s' is write-only", std::string(mb->owner->name()).c_str(), mb->property->name().data());
    }
    return invokeOverload(L, getter, self, 0, mb->property->name().data());
}

void assignMulticast(lua_State* L, const TypeInfo* t, void* target, int valueIndex) {
    const MulticastOps& ops = *t->multicast;
    if (UdHeader* h = toUserdata(L, valueIndex); h && h->kind == UdKind::Multicast) {
        if (static_cast<ReferenceUd*>(h)->target == target) return;  // ev = ev + f
        luaL_error(L, "cannot assign another event");
    }
    if (lua_isnil(L, valueIndex)) {
        ops.clear(target);
        return;
    }
    if (lua_type(L, valueIndex) != LUA_TFUNCTION) luaL_error(L, "an event takes functions");
    auto handler = std::make_shared<LuaCallTarget>(LuaRef::at(Binder::of(L).env(), L, valueIndex), ops.signature);
    ops.clear(target);
    ops.add(target, std::move(handler));
}

void setMember(lua_State* L, const MemberBinding* mb, void* self, int valueIndex) {
    if (mb->kind == MemberBinding::Kind::Field) {
        const FieldInfo* f = mb->field;
        if (f->isReadOnly()) luaL_error(L, "'%s.%s' is read-only", std::string(mb->owner->name()).c_str(), f->name().data());
        const TypeInfo* t = f->type();
        void* address = f->address(self);
        if (t->kind == TypeKind::Float && lua_type(L, valueIndex) == LUA_TNUMBER) {
            *static_cast<float*>(address) = static_cast<float>(lua_tonumber(L, valueIndex));
            return;
        }
        if (t->kind == TypeKind::Multicast) {
            assignMulticast(L, t, address, valueIndex);
            return;
        }
        if (t->kind == TypeKind::StringView || t->kind == TypeKind::CString) {
            // It would point into a Lua string that the collector may free.
            luaL_error(L, "'%s.%s' is a text view and cannot be set from a script",
                       std::string(mb->owner->name()).c_str(), f->name().data());
        }
        if (!readSlot(L, valueIndex, t, address)) {
            luaL_error(L, "cannot assign %s to '%s.%s' (%s)", describeValue(L, valueIndex).c_str(),
                       std::string(mb->owner->name()).c_str(), f->name().data(), std::string(t->name).c_str());
        }
        return;
    }
    const Overload* setter = mb->property->setter();
    if (!setter) {
        luaL_error(L, "'%s.%s' is read-only", std::string(mb->owner->name()).c_str(), mb->property->name().data());
    }
    invokeOverload(L, setter, self, valueIndex, mb->property->name().data());
}

// ---- Instance members by kind: the reader and writer each member binding is given.

int getMemberGeneric(lua_State* L, const MemberBinding* mb) {
    return getMember(L, mb, selfFor(L, 1, mb->owner, nullptr), 1);
}

int setMemberGeneric(lua_State* L, const MemberBinding* mb) {
    setMember(L, mb, selfFor(L, 1, mb->owner, nullptr), 3);
    return 0;
}

template <class N>
int getScalarField(lua_State* L, const MemberBinding* mb) {
    push(L, *static_cast<const N*>(mb->field->address(selfFor(L, 1, mb->owner, nullptr))));
    return 1;
}

// The same conversions as the generic slot reader: integers take integers (and leave the rest to
// it), floating-point fields take numbers, booleans take booleans and nil.
template <class N>
int setScalarField(lua_State* L, const MemberBinding* mb) {
    void* self = selfFor(L, 1, mb->owner, nullptr);
    if constexpr (std::is_same_v<N, bool>) {
        const int t = lua_type(L, 3);
        if (t != LUA_TBOOLEAN && t != LUA_TNIL) return setMemberGeneric(L, mb);
        *static_cast<bool*>(mb->field->address(self)) = lua_toboolean(L, 3) != 0;
    } else if constexpr (std::is_integral_v<N>) {
        if (!lua_isinteger(L, 3)) return setMemberGeneric(L, mb);
        *static_cast<N*>(mb->field->address(self)) = static_cast<N>(lua_tointeger(L, 3));
    } else {
        if (lua_type(L, 3) != LUA_TNUMBER) return setMemberGeneric(L, mb);
        *static_cast<N*>(mb->field->address(self)) = static_cast<N>(lua_tonumber(L, 3));
    }
    return 0;
}

template <FastKind R>
int getPropertyFast(lua_State* L, const MemberBinding* mb) {
    void* const args[1] = {nullptr};
    return invokeFast<R>(L, mb->property->getter(), selfFor(L, 1, mb->owner, nullptr), args);
}

template <FastKind P>
int setPropertyFast(lua_State* L, const MemberBinding* mb) {
    const Overload* setter = mb->property->setter();
    FastCell cell;
    void* args[2] = {nullptr, nullptr};
    if (!readFast<P>(L, 3, setter->params()[0], cell, args[0])) return setMemberGeneric(L, mb);
    setter->invoke(selfFor(L, 1, mb->owner, nullptr), args, nullptr);
    return 0;
}

MemberAccessor fieldGetterFor(const FieldInfo* f) {
    switch (f->type()->kind) {
        case TypeKind::Bool: return &getScalarField<bool>;
        case TypeKind::Int32: return &getScalarField<std::int32_t>;
        case TypeKind::Int64: return &getScalarField<std::int64_t>;
        case TypeKind::Float: return &getScalarField<float>;
        case TypeKind::Double: return &getScalarField<double>;
        default: return &getMemberGeneric;
    }
}

MemberAccessor fieldSetterFor(const FieldInfo* f) {
    if (f->isReadOnly()) return &setMemberGeneric;
    switch (f->type()->kind) {
        case TypeKind::Bool: return &setScalarField<bool>;
        case TypeKind::Int32: return &setScalarField<std::int32_t>;
        case TypeKind::Int64: return &setScalarField<std::int64_t>;
        case TypeKind::Float: return &setScalarField<float>;
        case TypeKind::Double: return &setScalarField<double>;
        default: return &setMemberGeneric;
    }
}

MemberAccessor propertyGetterFor(const PropertyInfo* p) {
    const FastPlan plan = planFor(p->getter());
    if (!plan.usable || plan.arity != 0) return &getMemberGeneric;
    switch (plan.result) {
        case FastKind::Bool: return &getPropertyFast<FastKind::Bool>;
        case FastKind::Int32: return &getPropertyFast<FastKind::Int32>;
        case FastKind::Int64: return &getPropertyFast<FastKind::Int64>;
        case FastKind::Float: return &getPropertyFast<FastKind::Float>;
        case FastKind::Double: return &getPropertyFast<FastKind::Double>;
        case FastKind::Value: return &getPropertyFast<FastKind::Value>;
        case FastKind::Object: return &getPropertyFast<FastKind::Object>;
        default: return &getMemberGeneric;
    }
}

MemberAccessor propertySetterFor(const PropertyInfo* p) {
    const FastPlan plan = planFor(p->setter());
    if (!plan.usable || plan.arity != 1 || plan.result != FastKind::Void) return &setMemberGeneric;
    switch (plan.params[0]) {
        case FastKind::Bool: return &setPropertyFast<FastKind::Bool>;
        case FastKind::Int32: return &setPropertyFast<FastKind::Int32>;
        case FastKind::Float: return &setPropertyFast<FastKind::Float>;
        case FastKind::Value: return &setPropertyFast<FastKind::Value>;
        case FastKind::Object: return &setPropertyFast<FastKind::Object>;
        default: return &setMemberGeneric;
    }
}

// __index of instances: methods come straight from the member table; fields and properties
// are light userdata there that say how to read them.
// Reads a field or property inside the error boundary.
[[gnu::noinline]] int getGuarded(lua_State* L, const MemberBinding* mb) {
    try {
        CallScope scope(L);
        return mb->get(L, mb);
    } catch (...) {
        keepExceptionText(L);
    }
    return lua_error(L);
}

// The method look-up, the most frequent use, runs no C++ code that could throw and calls no
// script, so only the member reads enter the error boundary.
int instanceIndex(lua_State* L) {
    lua_pushvalue(L, 2);
    if (lua_rawget(L, lua_upvalueindex(1)) != LUA_TLIGHTUSERDATA) return 1;
    auto* mb = static_cast<const MemberBinding*>(lua_touserdata(L, -1));
    lua_pop(L, 1);
    return getGuarded(L, mb);
}

int instanceNewIndex(lua_State* L) {
    const auto* index = static_cast<const MemberIndex*>(lua_touserdata(L, lua_upvalueindex(2)));
    if (const MemberBinding* mb = index->find(lua_topointer(L, 2))) return mb->set(L, mb);
    lua_pushvalue(L, 2);
    int kind = lua_rawget(L, lua_upvalueindex(1));
    if (kind != LUA_TLIGHTUSERDATA) {
        UdHeader* h = toUserdata(L, 1);
        luaL_error(L, kind == LUA_TNIL ? "'%s' has no field or property '%s'" : "cannot assign method '%s.%s'",
                   h && h->cls ? std::string(h->cls->name()).c_str() : "?", luaL_tolstring(L, 2, nullptr));
    }
    auto* mb = static_cast<const MemberBinding*>(lua_touserdata(L, -1));
    lua_pop(L, 1);
    return mb->set(L, mb);
}

int staticIndex(lua_State* L) {
    lua_pushvalue(L, 2);
    if (lua_rawget(L, lua_upvalueindex(1)) != LUA_TLIGHTUSERDATA) return 1;
    auto* mb = static_cast<const MemberBinding*>(lua_touserdata(L, -1));
    lua_pop(L, 1);
    return getMember(L, mb, nullptr, 0);
}

int staticNewIndex(lua_State* L) {
    lua_pushvalue(L, 2);
    if (lua_rawget(L, lua_upvalueindex(1)) != LUA_TLIGHTUSERDATA) {
        lua_getmetatable(L, 1);
        lua_getfield(L, -1, "__name");
        luaL_error(L, "'%s' has no static field or property '%s'", lua_tostring(L, -1), luaL_tolstring(L, 2, nullptr));
    }
    auto* mb = static_cast<const MemberBinding*>(lua_touserdata(L, -1));
    lua_pop(L, 1);
    setMember(L, mb, nullptr, 3);
    return 0;
}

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
    lua_pushfstring(L, "%s: %p", std::string(h->cls ? h->cls->name() : h->type->name).c_str(), lua_touserdata(L, 1));
    return 1;
}

int sharedEq(lua_State* L) {
    UdHeader* a = toUserdata(L, 1);
    UdHeader* b = toUserdata(L, 2);
    lua_pushboolean(L, a && b && a->kind == UdKind::Shared && b->kind == UdKind::Shared &&
                           static_cast<SharedUd*>(a)->pointer == static_cast<SharedUd*>(b)->pointer);
    return 1;
}

int userdataGc(lua_State* L) {
    UdHeader* h = toUserdata(L, 1);
    if (!h) return 0;
    switch (h->kind) {
        case UdKind::Object: static_cast<ObjectUd*>(h)->~ObjectUd(); break;
        case UdKind::Shared: static_cast<SharedUd*>(h)->~SharedUd(); break;
        case UdKind::Value:
        case UdKind::CppFunction:
            if (!h->type->trivial) h->type->destroy(valuePayload(h));
            break;
        case UdKind::Container:
        case UdKind::Multicast: {
            auto* r = static_cast<ReferenceUd*>(h);
            if (r->owned) h->type->destroy(referencePayload(r));
            r->~ReferenceUd();
            break;
        }
    }
    h->magic = 0;
    return 0;
}

// ---- Containers, events and C++ functions

ReferenceUd* checkReference(lua_State* L, int index, UdKind kind) {
    UdHeader* h = toUserdata(L, index);
    if (!h || h->kind != kind) luaL_error(L, "bad self (%s)", describeValue(L, index).c_str());
    return static_cast<ReferenceUd*>(h);
}

void* liveTarget(lua_State* L, ReferenceUd* ud) {
    if (ud->lifeline && (ud->lifeline->destroyed || !ud->lifeline->object)) {
        luaL_error(L, "the object owning this %s has been destroyed", std::string(ud->type->name).c_str());
    }
    return ud->target;
}

[[noreturn]] void elementError(lua_State* L, const TypeInfo* type, int index) {
    luaL_error(L, "%s expected, got %s", std::string(type->name).c_str(), describeValue(L, index).c_str());
    std::abort();
}

bool readKey(lua_State* L, int index, const TypeInfo* container, Slot& key) {
    return readSlot(L, index, container->key, key.get());
}

int containerIndex(lua_State* L) {
    ReferenceUd* ud = checkReference(L, 1, UdKind::Container);
    void* c = liveTarget(L, ud);
    const TypeInfo* t = ud->type;
    const ContainerOps& ops = *t->container;
    if (!ops.isMap) {
        if (lua_type(L, 2) == LUA_TNUMBER) {
            lua_Integer i = lua_tointeger(L, 2);
            void* e = i >= 0 ? ops.at(c, static_cast<std::size_t>(i)) : nullptr;
            if (e) pushSlot(L, t->element, e, nullptr);
            else lua_pushnil(L);
            return 1;
        }
    } else {
        Slot key(t->key);
        if (readKey(L, 2, t, key)) {
            if (void* v = ops.find(c, key.get())) {
                pushSlot(L, t->element, v, nullptr);
                return 1;
            }
        }
    }
    if (lua_type(L, 2) == LUA_TSTRING) {
        const char* name = lua_tostring(L, 2);
        if (std::strcmp(name, "Count") == 0 || std::strcmp(name, "Length") == 0) {
            lua_pushinteger(L, static_cast<lua_Integer>(ops.size(c)));
            return 1;
        }
        lua_pushvalue(L, 2);
        lua_rawget(L, lua_upvalueindex(1));
        return 1;
    }
    lua_pushnil(L);
    return 1;
}

void appendElement(lua_State* L, const TypeInfo* t, void* c, int valueIndex) {
    const ContainerOps& ops = *t->container;
    if (!ops.resizable) luaL_error(L, "%s has a fixed size", std::string(t->name).c_str());
    std::size_t n = ops.size(c);
    ops.resize(c, n + 1);
    if (!readSlot(L, valueIndex, t->element, ops.at(c, n))) {
        ops.resize(c, n);
        elementError(L, t->element, valueIndex);
    }
}

void putEntry(lua_State* L, const TypeInfo* t, void* c, int keyIndex, int valueIndex) {
    const ContainerOps& ops = *t->container;
    Slot key(t->key);
    if (!readKey(L, keyIndex, t, key)) elementError(L, t->key, keyIndex);
    if (lua_isnil(L, valueIndex)) {
        ops.erase(c, key.get());
        return;
    }
    bool existed = ops.find(c, key.get()) != nullptr;
    if (!ops.insert) luaL_error(L, "%s cannot insert", std::string(t->name).c_str());
    if (!readSlot(L, valueIndex, t->element, ops.insert(c, key.get()))) {
        if (!existed) ops.erase(c, key.get());
        elementError(L, t->element, valueIndex);
    }
}

int containerNewIndex(lua_State* L) {
    ReferenceUd* ud = checkReference(L, 1, UdKind::Container);
    void* c = liveTarget(L, ud);
    const TypeInfo* t = ud->type;
    const ContainerOps& ops = *t->container;
    if (ops.isMap) {
        putEntry(L, t, c, 2, 3);
        return 0;
    }
    if (!lua_isinteger(L, 2)) luaL_error(L, "%s index must be an integer", std::string(t->name).c_str());
    lua_Integer i = lua_tointeger(L, 2);
    std::size_t n = ops.size(c);
    if (i >= 0 && static_cast<std::size_t>(i) < n) {
        if (!readSlot(L, 3, t->element, ops.at(c, static_cast<std::size_t>(i)))) elementError(L, t->element, 3);
    } else if (i >= 0 && static_cast<std::size_t>(i) == n) {
        appendElement(L, t, c, 3);
    } else {
        luaL_error(L, "index %d out of range for %s of %d", static_cast<int>(i), std::string(t->name).c_str(),
                   static_cast<int>(n));
    }
    return 0;
}

int containerLength(lua_State* L) {
    ReferenceUd* ud = checkReference(L, 1, UdKind::Container);
    lua_pushinteger(L, static_cast<lua_Integer>(ud->type->container->size(liveTarget(L, ud))));
    return 1;
}

int containerNext(lua_State* L) {
    ReferenceUd* ud = checkReference(L, 1, UdKind::Container);
    void* c = liveTarget(L, ud);
    const TypeInfo* t = ud->type;
    const ContainerOps& ops = *t->container;
    if (!ops.isMap) {
        lua_Integer i = lua_isnil(L, 2) ? 0 : lua_tointeger(L, 2) + 1;
        void* e = i >= 0 ? ops.at(c, static_cast<std::size_t>(i)) : nullptr;
        if (!e) return 0;
        lua_pushinteger(L, i);
        pushSlot(L, t->element, e, nullptr);
        return 2;
    }
    const void* nextKey = nullptr;
    void* nextValue = nullptr;
    bool more;
    if (lua_isnil(L, 2)) {
        more = ops.next(c, nullptr, &nextKey, &nextValue);
    } else {
        Slot key(t->key);
        if (!readKey(L, 2, t, key)) return 0;
        more = ops.next(c, key.get(), &nextKey, &nextValue);
    }
    if (!more) return 0;
    pushSlot(L, t->key, nextKey, nullptr);
    pushSlot(L, t->element, nextValue, nullptr);
    return 2;
}

int containerPairs(lua_State* L) {
    checkReference(L, 1, UdKind::Container);
    lua_pushcfunction(L, guarded<containerNext>);
    lua_pushvalue(L, 1);
    lua_pushnil(L);
    return 3;
}

int containerAdd(lua_State* L) {
    ReferenceUd* ud = checkReference(L, 1, UdKind::Container);
    void* c = liveTarget(L, ud);
    if (ud->type->container->isMap) putEntry(L, ud->type, c, 2, 3);
    else appendElement(L, ud->type, c, 2);
    return 0;
}

int containerClear(lua_State* L) {
    ReferenceUd* ud = checkReference(L, 1, UdKind::Container);
    const ContainerOps& ops = *ud->type->container;
    if (!ops.clear) luaL_error(L, "%s has a fixed size", std::string(ud->type->name).c_str());
    ops.clear(liveTarget(L, ud));
    return 0;
}

int containerRemoveAt(lua_State* L) {
    ReferenceUd* ud = checkReference(L, 1, UdKind::Container);
    void* c = liveTarget(L, ud);
    const TypeInfo* t = ud->type;
    const ContainerOps& ops = *t->container;
    if (ops.isMap || !ops.resizable) luaL_error(L, "RemoveAt needs a list");
    lua_Integer i = luaL_checkinteger(L, 2);
    std::size_t n = ops.size(c);
    if (i < 0 || static_cast<std::size_t>(i) >= n) luaL_error(L, "index %d out of range", static_cast<int>(i));
    for (std::size_t k = static_cast<std::size_t>(i); k + 1 < n; ++k) t->element->copy(ops.at(c, k), ops.at(c, k + 1));
    ops.resize(c, n - 1);
    return 0;
}

int containerContainsKey(lua_State* L) {
    ReferenceUd* ud = checkReference(L, 1, UdKind::Container);
    void* c = liveTarget(L, ud);
    const TypeInfo* t = ud->type;
    if (!t->container->isMap) luaL_error(L, "ContainsKey needs a map");
    Slot key(t->key);
    lua_pushboolean(L, readKey(L, 2, t, key) && t->container->find(c, key.get()) != nullptr);
    return 1;
}

int containerRemove(lua_State* L) {
    ReferenceUd* ud = checkReference(L, 1, UdKind::Container);
    void* c = liveTarget(L, ud);
    const TypeInfo* t = ud->type;
    if (!t->container->isMap) luaL_error(L, "Remove needs a map (use RemoveAt for lists)");
    Slot key(t->key);
    lua_pushboolean(L, readKey(L, 2, t, key) && t->container->erase(c, key.get()));
    return 1;
}

int referenceToString(lua_State* L) {
    UdHeader* h = toUserdata(L, 1);
    lua_pushfstring(L, "%s: %p", h ? std::string(h->type->name).c_str() : "?", lua_touserdata(L, 1));
    return 1;
}

std::shared_ptr<LuaCallTarget> scriptHandler(lua_State* L, int index, const Signature& signature) {
    luaL_checktype(L, index, LUA_TFUNCTION);
    return std::make_shared<LuaCallTarget>(LuaRef::at(Binder::of(L).env(), L, index), signature);
}

int multicastAdd(lua_State* L) {
    ReferenceUd* ud = checkReference(L, 1, UdKind::Multicast);
    void* target = liveTarget(L, ud);
    ud->type->multicast->add(target, scriptHandler(L, 2, ud->type->multicast->signature));
    lua_settop(L, 1);
    return 1;
}

int multicastRemove(lua_State* L) {
    ReferenceUd* ud = checkReference(L, 1, UdKind::Multicast);
    void* target = liveTarget(L, ud);
    auto probe = scriptHandler(L, 2, ud->type->multicast->signature);
    ud->type->multicast->remove(target, *probe);
    lua_settop(L, 1);
    return 1;
}

int multicastIndex(lua_State* L) {
    ReferenceUd* ud = checkReference(L, 1, UdKind::Multicast);
    if (lua_type(L, 2) == LUA_TSTRING && std::strcmp(lua_tostring(L, 2), "Count") == 0) {
        lua_pushinteger(L, static_cast<lua_Integer>(ud->type->multicast->count(liveTarget(L, ud))));
        return 1;
    }
    lua_pushvalue(L, 2);
    lua_rawget(L, lua_upvalueindex(1));
    return 1;
}

// Reads a signature's arguments from the stack into a frame.
void readSignatureArgs(lua_State* L, const Signature& signature, int first, ArgFrame& frame, const char* what) {
    const int n = static_cast<int>(signature.params.size());
    if (n > ArgFrame::kMax) luaL_error(L, "%s has too many parameters", what);
    for (int i = 0; i < n; ++i) {
        const TypeInfo* t = signature.params[i];
        void* slot = frame.slot(i, t);
        if (!readSlot(L, first + i, t, slot)) {
            luaL_error(L, "bad argument #%d to %s (%s expected, got %s)", i + 1, what, std::string(t->name).c_str(),
                       describeValue(L, first + i).c_str());
        }
        frame.args[i] = slot;
    }
    frame.args[n] = nullptr;
}

int multicastInvoke(lua_State* L) {
    ReferenceUd* ud = checkReference(L, 1, UdKind::Multicast);
    void* target = liveTarget(L, ud);
    ArgFrame frame;
    readSignatureArgs(L, ud->type->multicast->signature, 2, frame, "event");
    ud->type->multicast->invoke(target, frame.args);
    return 0;
}

int cppFunctionCall(lua_State* L) {
    UdHeader* h = toUserdata(L, 1);
    if (!h || h->kind != UdKind::CppFunction) luaL_error(L, "bad function object");
    const FunctionOps& ops = *h->type->function;
    ArgFrame frame;
    readSignatureArgs(L, ops.signature, 2, frame, "function");
    const TypeInfo* rt = ops.signature.result;
    if (rt->kind == TypeKind::Void) {
        ops.invoke(valuePayload(h), frame.args, nullptr);
        return 0;
    }
    ResultSlot result(rt);
    ops.invoke(valuePayload(h), frame.args, result.get());
    result.setLive();
    pushSlot(L, rt, result.get(), nullptr);
    return 1;
}

void setFunction(lua_State* L, int table, const char* name, lua_CFunction f) {
    lua_pushcfunction(L, f);
    lua_setfield(L, table, name);
}

}  // namespace

// ---- Binder

Binder::Binder(lua_State* L, std::shared_ptr<EnvState> env) : env_(std::move(env)) {
    *static_cast<EnvState**>(lua_getextraspace(L)) = env_.get();
    env_->binder = this;
    lua_newtable(L);
    lua_newtable(L);
    lua_pushliteral(L, "v");
    lua_setfield(L, -2, "__mode");
    lua_setmetatable(L, -2);
    objectCacheRef_ = luaL_ref(L, LUA_REGISTRYINDEX);
}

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
    if (mb.field ? mb.field->isStatic() : mb.property->isStatic()) {
        // Static members are read and written through the class table's own functions.
    } else if (mb.field) {
        mb.get = fieldGetterFor(mb.field);
        mb.set = fieldSetterFor(mb.field);
    } else {
        mb.get = propertyGetterFor(mb.property);
        mb.set = propertySetterFor(mb.property);
    }
    return &mb;
}

MethodBinding* Binder::methodBinding(const ClassInfo* cls, const MethodInfo* method) {
    MethodBindings& all = methodBindings();
    std::lock_guard lock(all.mutex);
    auto [it, inserted] = all.index.try_emplace({cls, method}, nullptr);
    if (inserted) {
        MethodBinding& b = all.bindings.emplace_back();
        b.method = method;
        b.cls = cls;
        if (method->overloads().size() == 1) {
            b.single = method->overloads().front();
            b.plan = planFor(b.single);
        }
        b.entry = entryFor(b.single, b.plan);
        if (all.nextSlot < kTrampolines) {
            b.slot = all.nextSlot++;
            trampolineSlots[b.slot] = &b;
        }
        it->second = &b;
    }
    return it->second;
}

void Binder::pushMethodClosure(lua_State* L, const ClassInfo* cls, const MethodInfo* method) {
    MethodBinding* b = methodBinding(cls, method);
    if (b->slot >= 0) {
        lua_pushcfunction(L, trampolines[b->slot]);
    } else {
        lua_pushlightuserdata(L, b);
        lua_pushcclosure(L, callMethod, 1);
    }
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
    if (lua_rawgetp(L, LUA_REGISTRYINDEX, instanceKey(cls)) == LUA_TTABLE) return;
    lua_pop(L, 1);
    buildInstanceMetatable(L, cls);
}

void Binder::buildInstanceMetatable(lua_State* L, const ClassInfo* cls) {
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
                for (const Overload* o : member.method()->overloads()) instance = instance || !o->isStatic();
                if (!instance) continue;
                pushMethodClosure(L, cls, member.method());
                break;
            }
            default: continue;
        }
        lua_setfield(L, members, name.c_str());
    }
    if (cls->isObject()) setFunction(L, members, "IsNull", isNullFunction);
    addRawMethods(L, cls, members, false);

    lua_pushvalue(L, members);
    lua_pushcclosure(L, instanceIndex, 1);
    lua_setfield(L, mt, "__index");
    lua_pushvalue(L, members);
    MemberIndex& index = memberIndexes_.emplace_back();
    index.build(L, members);
    lua_pushlightuserdata(L, &index);
    lua_pushcclosure(L, guarded<instanceNewIndex>, 2);
    lua_setfield(L, mt, "__newindex");
    lua_pushlstring(L, cls->fullName().data(), cls->fullName().size());
    lua_setfield(L, mt, "__name");
    setFunction(L, mt, "__tostring", guarded<instanceToString>);
    if (!cls->isObject()) setFunction(L, mt, "__eq", sharedEq);
    if (TypeKind math = mathKindOf(cls); math != TypeKind::Other) {
        addValueMetamethods(L, math, mt);
    } else {
        setFunction(L, mt, "__gc", userdataGc);
    }
    lua_settop(L, mt);
    lua_pushvalue(L, mt);
    lua_rawsetp(L, LUA_REGISTRYINDEX, instanceKey(cls));
}

void Binder::pushReferenceMetatable(lua_State* L, const TypeInfo* type) {
    if (lua_rawgetp(L, LUA_REGISTRYINDEX, type) == LUA_TTABLE) return;
    lua_pop(L, 1);
    lua_newtable(L);
    const int mt = lua_gettop(L);
    lua_newtable(L);
    const int methods = lua_gettop(L);
    if (type->kind == TypeKind::Array || type->kind == TypeKind::Map) {
        setFunction(L, methods, "Add", guarded<containerAdd>);
        setFunction(L, methods, "Clear", guarded<containerClear>);
        setFunction(L, methods, "RemoveAt", guarded<containerRemoveAt>);
        setFunction(L, methods, "ContainsKey", guarded<containerContainsKey>);
        setFunction(L, methods, "Remove", guarded<containerRemove>);
        lua_pushvalue(L, methods);
        lua_pushcclosure(L, guarded<containerIndex>, 1);
        lua_setfield(L, mt, "__index");
        setFunction(L, mt, "__newindex", guarded<containerNewIndex>);
        setFunction(L, mt, "__len", guarded<containerLength>);
        setFunction(L, mt, "__pairs", guarded<containerPairs>);
    } else if (type->kind == TypeKind::Multicast) {
        setFunction(L, methods, "Add", guarded<multicastAdd>);
        setFunction(L, methods, "Remove", guarded<multicastRemove>);
        setFunction(L, methods, "Invoke", guarded<multicastInvoke>);
        lua_pushvalue(L, methods);
        lua_pushcclosure(L, guarded<multicastIndex>, 1);
        lua_setfield(L, mt, "__index");
        setFunction(L, mt, "__add", guarded<multicastAdd>);
        setFunction(L, mt, "__sub", guarded<multicastRemove>);
        setFunction(L, mt, "__call", guarded<multicastInvoke>);
    } else {
        setFunction(L, mt, "__call", guarded<cppFunctionCall>);
    }
    lua_pushlstring(L, type->name.data(), type->name.size());
    lua_setfield(L, mt, "__name");
    setFunction(L, mt, "__tostring", guarded<referenceToString>);
    setFunction(L, mt, "__gc", userdataGc);
    lua_settop(L, mt);
    lua_pushvalue(L, mt);
    lua_rawsetp(L, LUA_REGISTRYINDEX, type);
}

void Binder::pushEnumTable(lua_State* L, const EnumInfo* info) {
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
                lua_setfield(L, statics, name.c_str());
                continue;
            case MemberKind::Property:
                if (!member.property()->isStatic()) continue;
                lua_pushlightuserdata(L, memberBinding(member));
                lua_setfield(L, statics, name.c_str());
                continue;
            case MemberKind::Method: pushMethodClosure(L, cls, member.method()); break;
            case MemberKind::Enum: pushEnumTable(L, member.enumeration()); break;
            case MemberKind::Class: pushClassTable(L, member.nestedClass()); break;
            default: continue;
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
        lua_pushlightuserdata(L, methodBinding(cls, ctors));
        lua_pushcclosure(L, callConstructor, 1);
        lua_setfield(L, mt, "__call");
    }
    lua_setmetatable(L, table);
    lua_settop(L, table);
}

void Binder::setGlobalPath(lua_State* L, std::string_view path) {
    // The value to store is at the top; intermediate tables are created as needed.
    const int value = lua_gettop(L);
    lua_pushglobaltable(L);
    std::size_t start = 0;
    while (true) {
        std::size_t dot = path.find('.', start);
        std::string part(path.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
        if (dot == std::string_view::npos) {
            lua_pushvalue(L, value);
            lua_setfield(L, -2, part.c_str());
            break;
        }
        if (lua_getfield(L, -1, part.c_str()) != LUA_TTABLE) {
            lua_pop(L, 1);
            lua_newtable(L);
            lua_pushvalue(L, -1);
            lua_setfield(L, -3, part.c_str());
        }
        lua_remove(L, -2);
        start = dot + 1;
    }
    lua_settop(L, value - 1);
}

void Binder::installGlobals(lua_State* L) {
    for (const ClassInfo* cls : Registry::instance().classes()) {
        pushClassTable(L, cls);
        setGlobalPath(L, cls->fullName());
    }
    for (const EnumInfo* e : Registry::instance().enums()) {
        pushEnumTable(L, e);
        setGlobalPath(L, e->fullName());
    }
    lua_pushcfunction(L, isNullFunction);
    lua_setglobal(L, "IsNull");
}

}  // namespace qelt::lua
