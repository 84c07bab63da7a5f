/*
 * Links a component's lifecycle to Lua: each event becomes a TryCall, which builds a global path
 * from the concrete class name and calls the function found there with the component. Separately,
 * BuildCsData walks the reflected fields and writes them as Lua source that returns a table.
 * Validation stores that text in CsData before the script's OnValidate runs, and awake runs
 * validation first if the text was never built. The environment is borrowed from the MainLua host
 * for each call, so a missing or closed host makes the calls do nothing.
 */
#include "src/luahost/LuaBehaviour.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "engine/core/reflect/Registry.h"
#include "engine/math/Color.h"
#include "engine/math/Vector2.h"
#include "engine/math/Vector3.h"
#include "engine/math/Vector4.h"
#include "lua/LuaEnv.h"
#include "src/luahost/CommonVar.h"
#include "src/luahost/MainLua.h"

namespace qelt {

namespace {

// Null when there is no host, no environment or a disposed one. The host owns the result and drops
// it when destroyed, so callers fetch it for each call and do not store it.
lua::LuaEnv* hostEnv() {
    MainLua* host = MainLua::Instance();
    if (!host) return nullptr;
    lua::LuaEnv* env = host->GetEnv();
    return env && !env->disposed() ? env : nullptr;
}

template <class N>
void appendNumber(std::string& out, N value) {
    if constexpr (std::is_floating_point_v<N>) {
        // Lua reads these as numbers; the plain texts "nan" and "inf" would read as absent globals.
        if (std::isnan(value)) {
            out += "(0/0)";
            return;
        }
        if (std::isinf(value)) {
            out += value > 0 ? "(1/0)" : "(-1/0)";
            return;
        }
    }
    // The shortest exact text of a double takes at most 24 characters and that of a 64-bit integer
    // at most 20, so the buffer cannot overflow and the error code needs no check. to_chars also
    // ignores the locale, so the decimal mark is the point Lua expects.
    char buffer[64];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}

// Writes a constructor call in Lua: components 1, 2.5 and 0 with the name Vector3 give
// "Vector3(1,2.5,0)". The fold runs from left to right, so the order of the arguments is the order
// in the text.
template <class... F>
void appendCall(std::string& out, const char* name, F... components) {
    out += name;
    out += '(';
    bool first = true;
    ((out += first ? "" : ",", appendNumber(out, components), first = false), ...);
    out += ')';
}

// Reads exactly as many bytes as the enum occupies, since a wider read would take in neighbouring
// fields. Sizes other than 1, 2 and 8 are read as four bytes.
std::int64_t loadEnum(const TypeInfo* type, const void* slot) {
    switch (type->size) {
        case 1:
            return *static_cast<const std::int8_t*>(slot);
        case 2:
            return *static_cast<const std::int16_t*>(slot);
        case 8:
            return *static_cast<const std::int64_t*>(slot);
        default:
            return *static_cast<const std::int32_t*>(slot);
    }
}

// The Lua text of a field's value; false for kinds that CsData leaves out.
bool appendValue(std::string& out, const TypeInfo* type, const void* slot) {
    switch (type->kind) {
        case TypeKind::String:
            out += "[[";
            out += *static_cast<const std::string*>(slot);
            out += "]]";
            return true;
        case TypeKind::StringView:
            out += "[[";
            out += *static_cast<const std::string_view*>(slot);
            out += "]]";
            return true;
        case TypeKind::CString: {
            const char* text = *static_cast<const char* const*>(slot);
            out += "[[";
            // A null pointer is written as the empty string [[]], not as nil, so the key stays in
            // the table.
            if (text) out += text;
            out += "]]";
            return true;
        }
        case TypeKind::Bool:
            out += *static_cast<const bool*>(slot) ? "true" : "false";
            return true;
        // to_chars treats one-byte integers as numbers: the value 65 is written as 65, not as the
        // letter A.
        case TypeKind::Int8:
            appendNumber(out, *static_cast<const std::int8_t*>(slot));
            return true;
        case TypeKind::UInt8:
            appendNumber(out, *static_cast<const std::uint8_t*>(slot));
            return true;
        case TypeKind::Int16:
            appendNumber(out, *static_cast<const std::int16_t*>(slot));
            return true;
        case TypeKind::UInt16:
            appendNumber(out, *static_cast<const std::uint16_t*>(slot));
            return true;
        case TypeKind::Int32:
            appendNumber(out, *static_cast<const std::int32_t*>(slot));
            return true;
        case TypeKind::UInt32:
            appendNumber(out, *static_cast<const std::uint32_t*>(slot));
            return true;
        case TypeKind::Int64:
            appendNumber(out, *static_cast<const std::int64_t*>(slot));
            return true;
        case TypeKind::UInt64:
            appendNumber(out, *static_cast<const std::uint64_t*>(slot));
            return true;
        case TypeKind::Float:
            appendNumber(out, *static_cast<const float*>(slot));
            return true;
        case TypeKind::Double:
            appendNumber(out, *static_cast<const double*>(slot));
            return true;
        // A named value becomes an access to the enum's table in Lua, such as Mode.Fast, so that
        // table must exist as a global when the script runs the CsData text.
        case TypeKind::Enum: {
            const std::int64_t value = loadEnum(type, slot);
            out += type->enumInfo ? type->enumInfo->name() : type->name;
            out += '.';
            std::string_view name = type->enumInfo ? type->enumInfo->nameOf(value) : std::string_view{};
            if (name.empty())
                appendNumber(out, value);
            else
                out += name;
            return true;
        }
        case TypeKind::Color: {
            const auto& c = *static_cast<const Color*>(slot);
            appendCall(out, "Color", c.r, c.g, c.b, c.a);
            return true;
        }
        case TypeKind::Vector4: {
            const auto& v = *static_cast<const Vector4*>(slot);
            appendCall(out, "Vector4", v.x, v.y, v.z, v.w);
            return true;
        }
        case TypeKind::Vector3: {
            const auto& v = *static_cast<const Vector3*>(slot);
            appendCall(out, "Vector3", v.x, v.y, v.z);
            return true;
        }
        case TypeKind::Vector2: {
            const auto& v = *static_cast<const Vector2*>(slot);
            appendCall(out, "Vector2", v.x, v.y);
            return true;
        }
        default:
            return false;
    }
}

}  // namespace

void LuaBehaviour::TryCall(const std::string& methodName) {
    if (CommonVar::IsQuitApp) return;
    lua::LuaEnv* env = hostEnv();
    if (!env) return;
    std::string path;
    // The 4 is the length of "Mgr.". For a class named Door and the method Awake the path is
    // "DoorMgr.Awake", 4 + 4 + 5 = 13 characters.
    path.reserve(typeName().size() + 4 + methodName.size());
    path.append(typeName()).append("Mgr.").append(methodName);
    lua::LuaFunction function = env->function(path);
    if (function) function.call(this);
}

void LuaBehaviour::CallOnWillRenderObject(const std::string& methodName) {
    if (CommonVar::IsQuitApp) return;
    lua::LuaEnv* env = hostEnv();
    if (!env) return;
    // A function cached from an environment that has since gone is looked up again.
    if (_onWillRenderObjectAction && !_onWillRenderObjectAction.ref().alive())
        _onWillRenderObjectAction.reset();
    // The name matters only while nothing is cached: once a function is found, a call with another
    // name still runs the first one until ClearWillRenderObjectAction. A failed lookup caches
    // nothing, so the next call tries again.
    if (!_onWillRenderObjectAction) {
        _onWillRenderObjectAction = env->hook<void(LuaBehaviour*)>(methodName);
        if (!_onWillRenderObjectAction) return;
    }
    _onWillRenderObjectAction(this);
}

void LuaBehaviour::ClearWillRenderObjectAction() {
    _onWillRenderObjectAction.reset();
}

// CsData must stay out of its own text, or each rebuild would wrap the previous text inside the
// new one. An override should keep this exclusion.
bool LuaBehaviour::CheckData(const FieldInfo& field) const {
    return field.name() != "CsData";
}

// A component with Open = true and Count = 3 gives "return {Open=true,Count=3,}"; Lua accepts the
// trailing comma. With no usable field the result is "return {}", so it is never empty.
std::string LuaBehaviour::BuildCsData() const {
    const ClassInfo* cls = Registry::instance().classOf(*this, &classInfo<LuaBehaviour>());
    void* self = ClassInfo::self(this);
    std::string text = "return {";
    for (const FieldInfo* field : cls->allFields()) {
        if (!CheckData(*field)) continue;
        // The name is written before the kind of the value is known to be supported; the mark lets
        // a refused field be cut off again, name and equals sign included.
        const std::size_t mark = text.size();
        text.append(field->name()).append("=");
        if (appendValue(text, field->type(), field->address(self))) {
            text += ',';
        } else {
            text.resize(mark);
        }
    }
    text += '}';
    return text;
}

// The text is rebuilt first, so the script's OnValidate already sees the current settings.
void LuaBehaviour::onValidate() {
    CsData = BuildCsData();
    TryCall("OnValidate");
}

void LuaBehaviour::awake() {
    // An empty CsData means validation has not run yet. In that case the script gets OnValidate
    // before Awake.
    if (CsData.empty()) onValidate();
    TryCall("Awake");
}

void LuaBehaviour::onEnable() {
    TryCall("OnEnable");
}

void LuaBehaviour::onDisable() {
    // TryCall is virtual, so testing the flag here also holds back an override that does not test
    // it.
    if (!CommonVar::IsQuitApp) TryCall("OnDisable");
}

void LuaBehaviour::onDestroy() {
    if (!CommonVar::IsQuitApp) TryCall("OnDestroy");
}

void LuaBehaviour::onBecameVisible() {
    TryCall("OnBecameVisible");
}

void LuaBehaviour::onBecameInvisible() {
    TryCall("OnBecameInvisible");
}

// The camera is not passed on; the script receives only the component. This path looks the
// function up at each call and does not use the cached hook of CallOnWillRenderObject.
void LuaBehaviour::onWillRenderObject(Component*) {
    TryCall("OnWillRenderObject");
}

QELT_REFLECT(LuaBehaviour) {
    cls.base<Behaviour>();
    cls.field("CsData", &LuaBehaviour::CsData);
    cls.method("TryCall", &LuaBehaviour::TryCall);
    cls.method("CallOnWillRenderObject", &LuaBehaviour::CallOnWillRenderObject);
    cls.method("ClearWillRenderObjectAction", &LuaBehaviour::ClearWillRenderObjectAction);
}

}  // namespace qelt
