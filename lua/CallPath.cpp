#include "lua/CallPath.h"

#include <lauxlib.h>

#include <algorithm>
#include <array>
#include <deque>
#include <map>
#include <mutex>
#include <string>

#include "lua/ArgFrame.h"
#include "lua/Guard.h"
#include "lua/ResultSlot.h"
#include "lua/StackBalance.h"

namespace qelt::lua {

namespace {

std::string nameOf(const Overload* ov, const char* member = nullptr) {
    std::string s(ov->owner()->name());
    if (member) s += std::string(".") + member;
    return s;
}

[[noreturn]] void argumentError(lua_State* L, const Overload* ov, const char* method, int param, int index,
                                const char* problem) {
    luaL_error(L, "bad argument #%d to '%s' (%s %s, got %s)", param + 1, nameOf(ov, method).c_str(),
               std::string(ov->params()[param].type->name).c_str(), problem, describeValue(L, index).c_str());
    std::abort();
}

}  // namespace

// Value-type arguments are passed by pointer into their userdata, so `Vector3&` parameters fill
// the script's value in place.
int invokeOverload(lua_State* L, const Overload* ov, void* self, int first, const char* method) {
    const auto params = ov->params();
    const int n = static_cast<int>(params.size());
    if (n > ArgFrame::kMax)
        luaL_error(L, "'%s' has too many parameters for scripts", nameOf(ov, method).c_str());
    ArgFrame frame;
    unsigned outMask = 0;
    for (int i = 0; i < n; ++i) {
        const ParamInfo& p = params[i];
        const TypeInfo* t = p.type;
        const int index = first + i;
        if (t->kind == TypeKind::Rest) {
            auto* rest = static_cast<VarArgs*>(frame.slot(i, t));
            const TypeInfo* any = typeOf<Value>();
            for (int at = index; at <= lua_gettop(L); ++at)
                readSlot(L, at, any, &rest->values.emplace_back());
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
        // The result is constructed straight into a new userdata.
        pushValueUserdata(L, rt, UdKind::Value,
                          [&](void* payload) { ov->invoke(self, frame.args, payload); });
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

void* selfForSlow(lua_State* L, int index, const ClassInfo* owner, const char* what) {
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
        case UdKind::Shared:
            return h->cls->toBase(static_cast<SharedUd*>(h)->pointer.get(), owner);
        case UdKind::Value:
            return h->cls->toBase(valuePayload(h), owner);
        default:
            luaL_error(L, "bad self for '%s'", what);
    }
    return nullptr;
}

namespace {

void storeObjectSlot(const TypeInfo* t, void* slot, Object* object) {
    t->object->store(slot, object);
}

FastKind fastKindOf(const TypeInfo* t, bool isResult) {
    switch (t->kind) {
        case TypeKind::Void:
            return isResult ? FastKind::Void : FastKind::None;
        case TypeKind::Bool:
            return FastKind::Bool;
        case TypeKind::Int32:
            return FastKind::Int32;
        case TypeKind::Int64:
            return FastKind::Int64;
        case TypeKind::Float:
            return FastKind::Float;
        case TypeKind::Double:
            return FastKind::Double;
        case TypeKind::Object:
            return t->trivial ? FastKind::Object : FastKind::None;
        case TypeKind::Struct:
            return FastKind::Value;
        default:
            return isMathKind(t->kind) ? FastKind::Value : FastKind::None;
    }
}

}  // namespace

FastPlan planFor(const Overload* ov) {
    FastPlan plan;
    if (!ov || ov->arity() > FastPlan::kMaxParams) return plan;
    for (std::size_t i = 0; i < ov->arity(); ++i) {
        const ParamInfo& p = ov->params()[i];
        FastKind k = fastKindOf(p.type, false);
        // Non-value out parameters come back as extra results: the generic path does that.
        if (k == FastKind::None || (p.out && k != FastKind::Value) ||
            (k == FastKind::Object && !p.nullable)) {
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

namespace {

[[gnu::noinline]] int callMethodGeneric(lua_State* L, MethodBinding* b);
int callMethodChosen(lua_State* L, MethodBinding* b);
int invokeChosen(lua_State* L, MethodBinding* b, const Overload* ov);

// The short path: arguments straight from the stack into small slots, one invoker call, the
// result pushed by kind. Anything unusual (a number that is not an integer for an int, a wrong
// kind) falls back to the generic path, which converts leniently or reports the error.
int callOverloadFast(lua_State* L, MethodBinding* b, const Overload* ov, const FastPlan& plan) {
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
                if (plan.params[i] == FastKind::Float)
                    cells[i].f = static_cast<float>(v);
                else
                    cells[i].d = v;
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
            default:
                ok = 0;
                break;
        }
        if (!ok) return callMethodGeneric(L, b);
    }
    args[plan.arity] = nullptr;
    void* self = ov->isStatic() ? nullptr : selfFor(L, 1, ov->owner(), b->method->name().data());
    Cell result;
    switch (plan.result) {
        case FastKind::Void:
            ov->invoke(self, args, nullptr);
            return 0;
        case FastKind::Bool:
            ov->invoke(self, args, &result);
            lua_pushboolean(L, result.b);
            return 1;
        case FastKind::Int32:
            ov->invoke(self, args, &result);
            lua_pushinteger(L, result.i32);
            return 1;
        case FastKind::Int64:
            ov->invoke(self, args, &result);
            lua_pushinteger(L, result.i64);
            return 1;
        case FastKind::Float:
            ov->invoke(self, args, &result);
            lua_pushnumber(L, result.f);
            return 1;
        case FastKind::Double:
            ov->invoke(self, args, &result);
            lua_pushnumber(L, result.d);
            return 1;
        case FastKind::Object: {
            const TypeInfo* rt = ov->result();
            ov->invoke(self, args, &result);
            pushObject(L, rt->object->load(&result), rt->cls);
            return 1;
        }
        case FastKind::Value: {
            const TypeInfo* rt = ov->result();
            pushValueUserdata(L, rt, UdKind::Value, [&](void* payload) { ov->invoke(self, args, payload); });
            return 1;
        }
        default:
            return callMethodGeneric(L, b);
    }
}

int callMethodFast(lua_State* L, MethodBinding* b) {
    return callOverloadFast(L, b, b->single, b->plan);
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
    }
    (std::make_index_sequence<n>{});
    if (!ok) return callMethodGeneric(L, b);
    void* self = nullptr;
    if constexpr (!Static) self = selfFor(L, 1, ov->owner(), b->method->name().data());
    return invokeFast<R>(L, ov, self, args);
}

// A method's caller with the error boundary around it.
template <MethodCaller F>
int guardedCall(lua_State* L, MethodBinding* b) {
    return protect(L, F, b);
}

// Picks the caller of a shape: the result, then each parameter in turn.
template <bool Static, FastKind R, FastKind... Chosen>
MethodCaller pickShape(const FastPlan& plan, int next) {
    if (next == plan.arity) return &guardedCall<&shapedCall<Static, R, Chosen...>>;
    if constexpr (sizeof...(Chosen) < 2) {
        switch (plan.params[next]) {
            case FastKind::Int32:
                return pickShape<Static, R, Chosen..., FastKind::Int32>(plan, next + 1);
            case FastKind::Float:
                return pickShape<Static, R, Chosen..., FastKind::Float>(plan, next + 1);
            case FastKind::Bool:
                return pickShape<Static, R, Chosen..., FastKind::Bool>(plan, next + 1);
            case FastKind::Value:
                return pickShape<Static, R, Chosen..., FastKind::Value>(plan, next + 1);
            case FastKind::Object:
                return pickShape<Static, R, Chosen..., FastKind::Object>(plan, next + 1);
            default:
                return nullptr;
        }
    }
    return nullptr;
}

template <bool Static>
MethodCaller pickResult(const FastPlan& plan) {
    switch (plan.result) {
        case FastKind::Void:
            return pickShape<Static, FastKind::Void>(plan, 0);
        case FastKind::Bool:
            return pickShape<Static, FastKind::Bool>(plan, 0);
        case FastKind::Int32:
            return pickShape<Static, FastKind::Int32>(plan, 0);
        case FastKind::Int64:
            return pickShape<Static, FastKind::Int64>(plan, 0);
        case FastKind::Float:
            return pickShape<Static, FastKind::Float>(plan, 0);
        case FastKind::Double:
            return pickShape<Static, FastKind::Double>(plan, 0);
        case FastKind::Value:
            return pickShape<Static, FastKind::Value>(plan, 0);
        case FastKind::Object:
            return pickShape<Static, FastKind::Object>(plan, 0);
        default:
            return nullptr;
    }
}

// The guarded caller of a method: compiled for its exact shape when it has a usual one, else the
// short path with a per-call dispatch on kinds, else the generic path with overload resolution.
MethodCaller entryFor(const Overload* single, const FastPlan& plan) {
    if (single && plan.usable && plan.arity <= 2) {
        if (MethodCaller shaped = single->isStatic() ? pickResult<true>(plan) : pickResult<false>(plan))
            return shaped;
    }
    if (single && plan.usable) return &guardedCall<&callMethodFast>;
    if (!single) return &guardedCall<&callMethodChosen>;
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

const std::array<lua_CFunction, kTrampolines> trampolines =
    makeTrampolines(std::make_integer_sequence<int, kTrampolines>{});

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

// A script's arguments as the overload chooser sees them: after the instance for instance
// overloads, from slot 1 for static ones.
class ScriptArguments final : public ArgumentFit {
public:
    ScriptArguments(lua_State* L, int top, int omittable) : L_(L), top_(top), omittable_(omittable) {}
    std::size_t count(const Overload& candidate) const override {
        return static_cast<std::size_t>(std::max(0, top_ - first(candidate) + 1));
    }
    std::size_t omittable() const override { return static_cast<std::size_t>(omittable_); }
    bool takesInstance(const Overload& candidate) const override {
        UdHeader* h = toUserdata(L_, 1);
        return h && h->cls && h->cls->derivesFrom(candidate.owner());
    }
    int score(const Overload& candidate, std::size_t index) const override {
        return fitScore(L_, first(candidate) + static_cast<int>(index), candidate.params()[index]);
    }

private:
    static int first(const Overload& candidate) { return candidate.isStatic() ? 1 : 2; }
    lua_State* L_;
    int top_;
    int omittable_;
};

int callMethodGeneric(lua_State* L, MethodBinding* b) {
    const char* name = b->method->name().data();
    const int top = lua_gettop(L);
    const int omittable = trailingNils(L, top);
    const Overload* ov = b->single;
    if (ov) {
        const int expected = static_cast<int>(ov->arity()) + (ov->isStatic() ? 0 : 1);
        const bool fits = ov->isVariadic()
                              ? top >= expected - 1
                              : top == expected || (top > expected && top - expected <= omittable);
        if (!fits) {
            luaL_error(L, "wrong number of arguments to '%s' (expected %d, got %d)", nameOf(ov, name).c_str(),
                       static_cast<int>(ov->arity()), ov->isStatic() ? top : top - 1);
        }
    } else {
        // An overload that leaves trailing nils out fits better than one that reads them as
        // empty values, so SendBytes(nil) is SendBytes().
        ov = b->method->choose(ScriptArguments(L, top, omittable));
        if (!ov) {
            std::string got;
            for (int i = 1; i <= top; ++i) got += (i > 1 ? ", " : "") + describeValue(L, i);
            luaL_error(L, "no overload of '%s.%s' takes (%s)", std::string(b->cls->name()).c_str(), name,
                       got.c_str());
        }
    }
    return invokeChosen(L, b, ov);
}

// The key of the call on the stack; false when the chooser's answer may depend on more than the
// key (too many arguments, or a text that may name an enum value).
bool choiceKey(lua_State* L, const MethodBinding* b, ChoiceKey& key) {
    const int top = lua_gettop(L);
    if (top > ChoiceKey::kMaxArgs) return false;
    key.top = top;
    for (int i = 1; i <= top; ++i) {
        std::uintptr_t& tag = key.tags[2 * (i - 1)];
        const int t = lua_type(L, i);
        if (t == LUA_TUSERDATA) {
            if (UdHeader* h = toUserdata(L, i)) {
                // Type descriptors are aligned, so the kind fits in the low bits.
                tag = reinterpret_cast<std::uintptr_t>(h->type) | (static_cast<std::uintptr_t>(h->kind) + 1);
                key.tags[2 * (i - 1) + 1] = reinterpret_cast<std::uintptr_t>(h->cls);
                continue;
            }
        } else if (t == LUA_TSTRING && b->enumByText) {
            return false;
        }
        tag = static_cast<std::uintptr_t>(t == LUA_TNUMBER && !lua_isinteger(L, i) ? 0x100 : 0x200 + t);
    }
    return true;
}

// Remembers the chooser's answer for a key while there is room; a full cache stays as it is.
void rememberChoice(MethodBinding* b, const ChoiceKey& key, const Overload* ov) {
    MethodBindings& all = methodBindings();
    std::lock_guard lock(all.mutex);
    for (int i = 0; i < MethodBinding::kChoices; ++i) {
        const CachedChoice* c = b->choices[i].load(std::memory_order_relaxed);
        if (c && c->key == key) return;
        if (c) continue;
        b->ownedChoices[i] = std::make_unique<CachedChoice>(CachedChoice{key, ov, planFor(ov)});
        b->choices[i].store(b->ownedChoices[i].get(), std::memory_order_release);
        return;
    }
}

// Several overloads of one name: the chooser's answer for the argument kinds is looked up first,
// so a call site that keeps its kinds pays for the scoring once; the chosen overload then takes
// its short path where it has one.
int callMethodChosen(lua_State* L, MethodBinding* b) {
    ChoiceKey key;
    if (!choiceKey(L, b, key)) return callMethodGeneric(L, b);
    for (const auto& slot : b->choices) {
        const CachedChoice* c = slot.load(std::memory_order_acquire);
        if (!c) break;
        if (c->key != key) continue;
        const Overload* ov = c->overload;
        return c->plan.usable ? callOverloadFast(L, b, ov, c->plan) : invokeChosen(L, b, ov);
    }
    const int top = lua_gettop(L);
    const Overload* ov = b->method->choose(ScriptArguments(L, top, trailingNils(L, top)));
    if (!ov) return callMethodGeneric(L, b);  // which reports what was given
    rememberChoice(b, key, ov);
    return invokeChosen(L, b, ov);
}

// Calls the overload the chooser settled on through the generic marshalling.
int invokeChosen(lua_State* L, MethodBinding* b, const Overload* ov) {
    const char* name = b->method->name().data();
    void* self = ov->isStatic() ? nullptr : selfFor(L, 1, ov->owner(), name);
    return invokeOverload(L, ov, self, ov->isStatic() ? 1 : 2, name);
}

}  // namespace

// Class(...) as a constructor: drops the class table and calls `new`.
int callConstructor(lua_State* L) {
    lua_remove(L, 1);
    return callMethod(L);
}

MethodBinding* methodBinding(const ClassInfo* cls, const MethodInfo* method) {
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
        for (const Overload* ov : method->overloads()) {
            for (const ParamInfo& p : ov->params())
                b.enumByText = b.enumByText || p.type->kind == TypeKind::Enum;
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

void pushMethodClosure(lua_State* L, const ClassInfo* cls, const MethodInfo* method) {
    StackBalance balance(L, 1, "a method closure");
    MethodBinding* b = methodBinding(cls, method);
    if (b->slot >= 0) {
        lua_pushcfunction(L, trampolines[b->slot]);
    } else {
        lua_pushlightuserdata(L, b);
        lua_pushcclosure(L, callMethod, 1);
    }
}

}  // namespace qelt::lua
