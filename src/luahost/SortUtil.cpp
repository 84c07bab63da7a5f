#include "src/luahost/SortUtil.h"

#include <lauxlib.h>
#include <lua.h>
#include <unicode/ucol.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <deque>
#include <memory>
#include <numeric>
#include <utility>

#include "engine/core/reflect/ClassInfo.h"
#include "engine/core/reflect/Registry.h"
#include "lua/RawMethods.h"
#include "lua/Stack.h"

namespace qelt {

std::vector<std::string> SortUtil::_args;
std::size_t SortUtil::_index = 0;

namespace {

// A key text with its markers taken off.
struct ParsedKey {
    bool descending = false;
    bool culture = false;
    std::string_view field;  // empty when the member is read from the element itself
    std::string_view member;
};

ParsedKey parseKey(std::string_view key) {
    ParsedKey k;
    if (!key.empty() && key.front() == '!') {
        k.descending = true;
        key.remove_prefix(1);
    }
    if (!key.empty() && key.front() == '#') {
        k.culture = true;
        key.remove_prefix(1);
    }
    if (auto dot = key.find('.'); dot != std::string_view::npos) {
        k.field = key.substr(0, dot);
        k.member = key.substr(dot + 1);
    } else {
        k.member = key;
    }
    return k;
}

// A member value reduced to what the comparison looks at. Culture-aware texts hold their
// collation sort key, so that comparing two of them is a byte comparison.
struct KeyValue {
    enum class Kind : std::uint8_t { Empty, Bool, Int32, Int64, Text, Other };
    union {
        std::int64_t number = 0;
        // Texts: their first 8 bytes, big-endian and zero-padded, which decide most comparisons
        // without reaching the text itself.
        std::uint64_t prefix;
    };
    // The text compared: the member's own storage, or a copy kept in the sort's text store.
    const char* data = nullptr;
    std::uint32_t size = 0;
    Kind kind = Kind::Empty;
    // Texts: shorter than 8 bytes and free of zero bytes, so the prefix is the whole text.
    bool whole = false;
    std::string_view view() const noexcept { return {data, size}; }
};

// Texts a sort owns (property results, collation keys); a deque keeps their addresses.
using TextStore = std::deque<std::string>;

void setText(KeyValue& v, std::string_view text) {
    v.kind = KeyValue::Kind::Text;
    v.data = text.data();
    v.size = static_cast<std::uint32_t>(text.size());
    v.prefix = 0;
    const std::size_t n = std::min<std::size_t>(text.size(), 8);
    bool zero = false;
    for (std::size_t i = 0; i < n; ++i) {
        zero = zero || text[i] == '\0';
        v.prefix |= std::uint64_t{static_cast<unsigned char>(text[i])} << (56 - 8 * i);
    }
    v.whole = text.size() < 8 && !zero;
}

void keepText(KeyValue& v, TextStore& store, std::string text) {
    setText(v, store.emplace_back(std::move(text)));
}

const char* kindName(KeyValue::Kind kind) {
    switch (kind) {
        case KeyValue::Kind::Bool:
            return "bool";
        case KeyValue::Kind::Int32:
            return "int";
        case KeyValue::Kind::Int64:
            return "long";
        case KeyValue::Kind::Text:
            return "string";
        default:
            return "other";
    }
}

UCollator* collator() {
    // Opened once: the collator is immutable after set-up and only the main thread sorts.
    static UCollator* instance = [] {
        UErrorCode status = U_ZERO_ERROR;
        UCollator* c = ucol_open("zh", &status);
        if (U_FAILURE(status))
            throw std::runtime_error(std::string("SortUtil: no zh collation: ") + u_errorName(status));
        ucol_setAttribute(c, UCOL_ALTERNATE_HANDLING, UCOL_SHIFTED, &status);
        return c;
    }();
    return instance;
}

std::u16string toUtf16(std::string_view text) {
    std::u16string out(text.size(), u'\0');
    int32_t length = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strFromUTF8WithSub(reinterpret_cast<UChar*>(out.data()), static_cast<int32_t>(out.size()), &length,
                         text.data(), static_cast<int32_t>(text.size()), 0xFFFD, nullptr, &status);
    out.resize(U_SUCCESS(status) ? static_cast<std::size_t>(length) : 0);
    return out;
}

std::string sortKey(std::string_view text) {
    const std::u16string u = toUtf16(text);
    const auto* chars = reinterpret_cast<const UChar*>(u.data());
    const auto count = static_cast<int32_t>(u.size());
    std::string key(u.size() * 4 + 16, '\0');
    int32_t need = ucol_getSortKey(collator(), chars, count, reinterpret_cast<uint8_t*>(key.data()),
                                   static_cast<int32_t>(key.size()));
    if (need > static_cast<int32_t>(key.size())) {
        key.resize(need);
        need = ucol_getSortKey(collator(), chars, count, reinterpret_cast<uint8_t*>(key.data()), need);
    }
    key.resize(need > 0 ? need - 1 : 0);  // without the terminating zero
    return key;
}

// What a slot of `type` points at when it holds an instance: an engine object, a shared record
// or a registered struct. Empty for a null reference; `keep` holds a shared record alive.
SortUtil::Element instanceIn(const TypeInfo* type, void* slot, std::shared_ptr<void>& keep) {
    switch (type->kind) {
        case TypeKind::Object: {
            Object* object = type->object->load(slot);
            if (!object || object->isDestroyed()) return {};
            return {Registry::instance().classOf(*object, type->cls), ClassInfo::self(object)};
        }
        case TypeKind::Shared:
            keep = type->shared->load(slot);
            return keep ? SortUtil::Element{type->cls, keep.get()} : SortUtil::Element{};
        case TypeKind::Struct:
            return {type->cls, slot};
        default:
            return {};
    }
}

// Where a member of one class is read: a field (preferred) or a readable property. Kept per key
// for the last class seen, so that a sort looks each member up once rather than per element.
struct Accessor {
    const ClassInfo* cls = nullptr;
    const FieldInfo* field = nullptr;
    const PropertyInfo* property = nullptr;
};

const Accessor& resolve(Accessor& cache, const ClassInfo* cls, std::string_view name) {
    if (cache.cls == cls) return cache;
    Accessor found{cls, nullptr, nullptr};
    if (const FieldInfo* field = cls->findField(name); field && !field->isStatic()) {
        found.field = field;
    } else if (const PropertyInfo* property = cls->findProperty(name);
               property && !property->isStatic() && property->canRead()) {
        found.property = property;
    } else {
        throw ReflectError("SortUtil: " + std::string(cls->name()) + " has no field or property '" +
                           std::string(name) + "'");
    }
    cache = found;
    return cache;
}

// The member of `element` read through `cache`; `use` gets its type and slot.
template <class Use>
void withMember(const SortUtil::Element& element, std::string_view name, Accessor& cache, Use&& use) {
    const Accessor& a = resolve(cache, element.cls, name);
    if (a.field) {
        use(a.field->type(), a.field->address(element.self), true);
        return;
    }
    Slot slot(a.property->type(), Slot::Uninitialised{});
    a.property->getter()->invoke(element.self, nullptr, slot.get());
    slot.setLive();
    use(a.property->type(), slot.get(), false);
}

struct KeyCache {
    Accessor outer;
    Accessor inner;
};

// Fills `v` from the element's member under `key`. Texts of fields are viewed in place (the
// elements do not change during a sort); texts of properties and collation keys are owned.
void readKey(const SortUtil::Element& element, const ParsedKey& key, KeyCache& cache, TextStore& store,
             KeyValue& v, bool nested = false) {
    v.kind = KeyValue::Kind::Empty;
    if (!element.cls) return;
    if (!key.field.empty() && !nested) {
        withMember(element, key.field, cache.outer, [&](const TypeInfo* type, void* slot, bool stable) {
            std::shared_ptr<void> keep;
            const SortUtil::Element inner = instanceIn(type, slot, keep);
            if (!inner.cls) {
                if (!type->cls)
                    throw ReflectError("SortUtil: '" + std::string(key.field) + "' of " +
                                       std::string(element.cls->name()) + " holds no object");
                return;  // a null reference compares equal, like an empty element
            }
            readKey(inner, key, cache, store, v, true);
            // An instance that a property returned may die with its slot: its texts must be owned.
            if (!stable && v.kind == KeyValue::Kind::Text && !key.culture)
                keepText(v, store, std::string(v.view()));
        });
        return;
    }
    withMember(element, key.member, nested ? cache.inner : cache.outer,
               [&](const TypeInfo* type, void* slot, bool stable) {
                   switch (type->kind) {
                       case TypeKind::Bool:
                           v.kind = KeyValue::Kind::Bool;
                           v.number = *static_cast<const bool*>(slot) ? 1 : 0;
                           break;
                       case TypeKind::Int32:
                           v.kind = KeyValue::Kind::Int32;
                           v.number = *static_cast<const std::int32_t*>(slot);
                           break;
                       case TypeKind::Enum: {
                           Value boxed;
                           type->toValue(slot, boxed);
                           v.kind = KeyValue::Kind::Int32;
                           v.number = boxed.asInteger();
                           break;
                       }
                       case TypeKind::Int64:
                           v.kind = KeyValue::Kind::Int64;
                           v.number = *static_cast<const std::int64_t*>(slot);
                           break;
                       case TypeKind::String:
                       case TypeKind::StringView:
                       case TypeKind::CString: {
                           std::string_view text;
                           if (type->kind == TypeKind::String)
                               text = *static_cast<const std::string*>(slot);
                           else if (type->kind == TypeKind::StringView)
                               text = *static_cast<const std::string_view*>(slot);
                           else if (const char* s = *static_cast<const char* const*>(slot))
                               text = s;
                           if (key.culture) {
                               keepText(v, store, sortKey(text));
                           } else if (stable && type->kind == TypeKind::String) {
                               setText(v, text);
                           } else {
                               keepText(v, store, std::string(text));
                           }
                           break;
                       }
                       default:
                           v.kind = KeyValue::Kind::Other;
                           break;
                   }
               });
}

// UTF-16 code-unit order of two UTF-8 texts. UTF-8 bytes already sort by code point; UTF-16 differs
// only where a character beyond the basic plane (lead byte F0..F4, a surrogate pair from 0xD800)
// meets one of U+E000..U+FFFF (lead byte EE or EF), and at the first differing byte both are leads.
inline int ordinal(std::string_view a, std::string_view b) {
    const std::size_t n = std::min(a.size(), b.size());
    std::size_t i = 0;
    while (i < n && a[i] == b[i]) ++i;
    if (i == n) return (a.size() > n) - (b.size() > n);
    const auto ca = static_cast<unsigned char>(a[i]), cb = static_cast<unsigned char>(b[i]);
    if (ca >= 0xEE && cb >= 0xEE && (ca >= 0xF0) != (cb >= 0xF0)) return ca >= 0xF0 ? -1 : 1;
    return ca < cb ? -1 : 1;
}

// A text prefix remapped so that its unsigned order is the UTF-16 order of `ordinal`: lead bytes of
// characters beyond the basic plane (F0..F4) move below those of U+E000..U+FFFF (EE, EF). At the first
// differing byte of two texts both bytes are leads or both continuations, so this is exact.
std::uint64_t ordinalWord(std::uint64_t prefix) {
    std::uint64_t out = 0;
    for (int shift = 56; shift >= 0; shift -= 8) {
        auto b = static_cast<unsigned>(prefix >> shift) & 0xFFu;
        if (b >= 0xF0 && b <= 0xF4)
            b -= 2;
        else if (b == 0xEE || b == 0xEF)
            b += 5;
        out |= std::uint64_t{b} << shift;
    }
    return out;
}

// What the sort moves: the words of an element's first keys and its position.
constexpr std::size_t kRowWords = 3;
struct SortRow {
    std::uint64_t words[kRowWords] = {};
    std::uint32_t index = 0;
    std::uint32_t exact = 0;
};

struct Scratch {
    std::vector<KeyValue> values;
    std::vector<SortRow> rows;
    bool busy = false;
};

int sign(int r) {
    return (r > 0) - (r < 0);
}

[[gnu::always_inline]] inline int compareValues(const KeyValue& a, const KeyValue& b, const ParsedKey& key,
                                                std::string_view keyText) {
    if (a.kind == KeyValue::Kind::Empty || b.kind == KeyValue::Kind::Empty) return 0;
    if (a.kind == KeyValue::Kind::Other) return 0;  // a type without an order leaves it to the next key
    if (a.kind != b.kind)
        throw ReflectError("SortUtil: key '" + std::string(keyText) + "' compares a " + kindName(a.kind) +
                           " with a " + kindName(b.kind));
    int r;
    if (a.kind == KeyValue::Kind::Text) {
        if (a.prefix != b.prefix) {
            // The first differing byte decides, with the UTF-16 rule of `ordinal` for plain texts.
            const int shift = 56 - (std::countl_zero(a.prefix ^ b.prefix) & ~7);
            const auto ca = static_cast<unsigned>(a.prefix >> shift) & 0xFFu;
            const auto cb = static_cast<unsigned>(b.prefix >> shift) & 0xFFu;
            if (!key.culture && ca >= 0xEE && cb >= 0xEE && (ca >= 0xF0) != (cb >= 0xF0))
                r = ca >= 0xF0 ? -1 : 1;
            else
                r = ca < cb ? -1 : 1;
        } else if (std::min(a.size, b.size) <= 8) {
            r = (a.size > b.size) - (a.size < b.size);
        } else if (key.culture) {
            const std::size_t n = std::min(a.size, b.size);
            r = sign(std::memcmp(a.data, b.data, n));
            if (r == 0) r = (a.size > n) - (b.size > n);
        } else {
            r = ordinal(a.view(), b.view());
        }
    } else {
        r = (a.number > b.number) - (a.number < b.number);
    }
    return key.descending ? -r : r;
}

}  // namespace

int SortUtil::CompareOrdinal(std::string_view a, std::string_view b) {
    return ordinal(a, b);
}

int SortUtil::CompareCulture(std::string_view a, std::string_view b) {
    UErrorCode status = U_ZERO_ERROR;
    const UCollationResult r = ucol_strcollUTF8(collator(), a.data(), static_cast<int32_t>(a.size()),
                                                b.data(), static_cast<int32_t>(b.size()), &status);
    return r == UCOL_LESS ? -1 : r == UCOL_GREATER ? 1 : 0;
}

int SortUtil::Sort(const Element& a, const Element& b, std::string_view key) {
    if (!a.cls || !b.cls) return 0;
    const ParsedKey parsed = parseKey(key);
    KeyCache cache;
    TextStore store;
    KeyValue va, vb;
    readKey(a, parsed, cache, store, va);
    readKey(b, parsed, cache, store, vb);
    return compareValues(va, vb, parsed, key);
}

int SortUtil::Sort(const Element& a, const Element& b) {
    // Each key in turn while the previous ones tie; `_index` shows the key being compared.
    int r = 0;
    try {
        while (_index < _args.size()) {
            r = Sort(a, b, _args[_index]);
            if (r != 0) break;
            ++_index;
        }
    } catch (...) {
        _index = 0;
        throw;
    }
    _index = 0;
    return r;
}

int SortUtil::Sort(std::int32_t a, std::int32_t b, bool isDesc) {
    const int r = (a > b) - (a < b);
    return isDesc ? -r : r;
}

int SortUtil::Sort(std::int64_t a, std::int64_t b, bool isDesc) {
    const int r = (a > b) - (a < b);
    return isDesc ? -r : r;
}

std::vector<std::size_t> SortUtil::Order(std::span<const Element> elements,
                                         std::span<const std::string> args) {
    _args.assign(args.begin(), args.end());
    _index = 0;
    std::vector<std::size_t> order(elements.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    if (args.empty() || elements.size() < 2) return order;

    // Members are read once per element and key; the comparisons then only look at those values.
    std::vector<ParsedKey> keys;
    keys.reserve(args.size());
    for (const std::string& arg : args) keys.push_back(parseKey(arg));
    const std::size_t width = keys.size();
    // Scratch space kept from one sort to the next: a large list then costs no fresh pages. A sort
    // started while one runs (a property getter that sorts) gets its own.
    static Scratch shared;
    Scratch local;
    Scratch& scratch = shared.busy ? local : shared;
    scratch.busy = true;
    struct Release {
        Scratch& s;
        ~Release() { s.busy = false; }
    } release{scratch};
    std::vector<KeyValue>& values = scratch.values;
    values.assign(elements.size() * width, KeyValue{});
    std::vector<KeyCache> caches(width);
    TextStore store;
    for (std::size_t e = 0; e < elements.size(); ++e) {
        for (std::size_t k = 0; k < width; ++k)
            readKey(elements[e], keys[k], caches[k], store, values[e * width + k]);
    }
    // Stable: elements equal under every key keep their order, so a list shown to players does not
    // shuffle its ties from one sort to the next.
    bool anyEmpty = false;
    for (const Element& e : elements) anyEmpty = anyEmpty || !e.cls;
    if (anyEmpty) {
        // Empty elements tie with everything: only the pairwise comparison says what that means.
        std::stable_sort(order.begin(), order.end(), [&](std::size_t x, std::size_t y) {
            const KeyValue* vx = &values[x * width];
            const KeyValue* vy = &values[y * width];
            for (std::size_t k = 0; k < width; ++k) {
                if (const int r = compareValues(vx[k], vy[k], keys[k], args[k])) return r < 0;
            }
            return false;
        });
        return order;
    }
    // The first keys of each element become words whose unsigned order is the key's order, held in
    // one small row per element; the sort moves the rows themselves, so that most comparisons read
    // memory in sequence and never reach the values. `exact` has bit k set when equal words of key k
    // mean equal values.
    const std::size_t inRow = std::min(width, kRowWords);
    std::vector<SortRow>& rows = scratch.rows;
    rows.assign(elements.size(), SortRow{});
    for (std::size_t e = 0; e < elements.size(); ++e) {
        SortRow& row = rows[e];
        row.index = static_cast<std::uint32_t>(e);
        for (std::size_t k = 0; k < width; ++k) {
            const KeyValue::Kind kind = values[k].kind;
            const KeyValue& v = values[e * width + k];
            if (v.kind != kind)
                throw ReflectError("SortUtil: key '" + args[k] + "' compares a " + kindName(kind) +
                                   " with a " + kindName(v.kind));
            if (k >= inRow) continue;
            std::uint64_t word = 0;
            bool isExact = true;
            switch (v.kind) {
                case KeyValue::Kind::Bool:
                case KeyValue::Kind::Int32:
                case KeyValue::Kind::Int64:
                    word = static_cast<std::uint64_t>(v.number) ^ (1ull << 63);
                    break;
                case KeyValue::Kind::Text:
                    word = keys[k].culture ? v.prefix : ordinalWord(v.prefix);
                    isExact = v.whole;
                    break;
                default:
                    break;  // no order of its own: the next key decides
            }
            if (keys[k].descending && v.kind != KeyValue::Kind::Other) word = ~word;
            row.words[k] = word;
            if (isExact) row.exact |= 1u << k;
        }
    }
    std::stable_sort(rows.begin(), rows.end(), [&](const SortRow& x, const SortRow& y) {
        const std::uint32_t both = x.exact & y.exact;
        for (std::size_t k = 0; k < inRow; ++k) {
            if (x.words[k] != y.words[k]) return x.words[k] < y.words[k];
            if (both >> k & 1u) continue;
            const std::size_t vx = std::size_t{x.index} * width + k, vy = std::size_t{y.index} * width + k;
            if (const int r = compareValues(values[vx], values[vy], keys[k], args[k])) return r < 0;
        }
        for (std::size_t k = inRow; k < width; ++k) {
            const std::size_t vx = std::size_t{x.index} * width + k, vy = std::size_t{y.index} * width + k;
            if (const int r = compareValues(values[vx], values[vy], keys[k], args[k])) return r < 0;
        }
        return false;
    });
    for (std::size_t i = 0; i < rows.size(); ++i) order[i] = rows[i].index;
    return order;
}

void SortUtil::MakeHeap(std::span<std::int32_t> arr, std::int32_t index, std::int32_t length) {
    if (length > static_cast<std::int32_t>(arr.size())) length = static_cast<std::int32_t>(arr.size());
    if (index < 0) return;
    while (2 * static_cast<std::int64_t>(index) + 1 < length) {
        const std::int32_t left = 2 * index + 1;
        const std::int32_t right = left + 1;
        std::int32_t chosen = index;
        if (arr[left] < arr[chosen]) chosen = left;
        if (right < length && arr[right] < arr[chosen]) chosen = right;
        if (chosen == index) return;
        std::swap(arr[index], arr[chosen]);
        index = chosen;
    }
}

void SortUtil::HeapSort(std::span<std::int32_t> arr) {
    const auto length = static_cast<std::int32_t>(arr.size());
    for (std::int32_t i = length / 2 - 1; i >= 0; --i) MakeHeap(arr, i, length);
    for (std::int32_t n = length - 1; n >= 1; --n) {
        std::swap(arr[0], arr[n]);
        MakeHeap(arr, 0, n);
    }
}

// ---- Script exposure. Scripts pass lists as Lua tables (1-based sequences) of framework objects.

namespace {

SortUtil::Element elementAt(lua_State* L, int index) {
    if (lua_isnil(L, index)) return {};
    lua::UdHeader* header = lua::toUserdata(L, index);
    if (header) {
        switch (header->kind) {
            case lua::UdKind::Object:
                if (Object* object = lua::toObject(L, index))
                    return {Registry::instance().classOf(*object, header->cls), ClassInfo::self(object)};
                return {};
            case lua::UdKind::Shared:
                return {header->cls, static_cast<lua::SharedUd*>(header)->pointer.get()};
            case lua::UdKind::Value:
                if (header->cls) return {header->cls, lua::valuePayload(header)};
                break;
            default:
                break;
        }
    }
    throw ReflectError("SortUtil: " + lua::describeValue(L, index) + " is not a framework object");
}

std::vector<std::string> keysAt(lua_State* L, int index) {
    std::vector<std::string> keys;
    if (lua_isnil(L, index)) return keys;
    luaL_checktype(L, index, LUA_TTABLE);
    const lua_Integer n = luaL_len(L, index);
    keys.reserve(static_cast<std::size_t>(n));
    for (lua_Integer i = 1; i <= n; ++i) {
        lua_rawgeti(L, index, i);
        std::size_t size = 0;
        const char* text = lua_tolstring(L, -1, &size);
        if (!text) throw ReflectError("SortUtil: sort keys are texts, key " + std::to_string(i) + " is not");
        keys.emplace_back(text, size);
        lua_pop(L, 1);
    }
    return keys;
}

// Sort(list, args): sorts the table in place and returns it.
int sortList(lua_State* L) {
    if (lua_isnil(L, 1)) {
        lua_newtable(L);
        return 1;
    }
    luaL_checktype(L, 1, LUA_TTABLE);
    const std::vector<std::string> keys = keysAt(L, 2);
    const auto n = static_cast<std::size_t>(lua_rawlen(L, 1));
    lua_settop(L, 2);
    if (keys.empty() || n == 0) {
        lua_pushvalue(L, 1);
        return 1;
    }
    std::vector<SortUtil::Element> elements(n);
    for (std::size_t i = 0; i < n; ++i) {
        lua_rawgeti(L, 1, static_cast<lua_Integer>(i + 1));
        elements[i] = elementAt(L, -1);
        lua_pop(L, 1);
    }
    std::vector<std::size_t> order = SortUtil::Order(elements, keys);
    // The permutation applied in place, cycle by cycle; a placed position is marked with n.
    for (std::size_t start = 0; start < n; ++start) {
        if (order[start] == n || order[start] == start) continue;
        lua_rawgeti(L, 1, static_cast<lua_Integer>(start + 1));
        std::size_t j = start;
        while (order[j] != start) {
            const std::size_t from = order[j];
            lua_rawgeti(L, 1, static_cast<lua_Integer>(from + 1));
            lua_rawseti(L, 1, static_cast<lua_Integer>(j + 1));
            order[j] = n;
            j = from;
        }
        lua_rawseti(L, 1, static_cast<lua_Integer>(j + 1));
        order[j] = n;
    }
    lua_pushvalue(L, 1);
    return 1;
}

// Every form of Sort, told apart by the arguments: (list, keys), (a, b), (a, b, key), (x, y, isDesc).
int sortFunction(lua_State* L) {
    const int top = lua_gettop(L);
    if (top >= 3 && lua_type(L, 3) == LUA_TBOOLEAN) {
        const bool desc = lua_toboolean(L, 3);
        const lua_Integer x = luaL_checkinteger(L, 1), y = luaL_checkinteger(L, 2);
        lua_pushinteger(L, SortUtil::Sort(static_cast<std::int64_t>(x), static_cast<std::int64_t>(y), desc));
        return 1;
    }
    if (top >= 3) {
        const std::string key = luaL_checkstring(L, 3);
        lua_pushinteger(L, SortUtil::Sort(elementAt(L, 1), elementAt(L, 2), key));
        return 1;
    }
    if (lua_type(L, 1) == LUA_TTABLE || lua_type(L, 2) == LUA_TTABLE) return sortList(L);
    lua_pushinteger(L, SortUtil::Sort(elementAt(L, 1), elementAt(L, 2)));
    return 1;
}

std::vector<std::int32_t> intsAt(lua_State* L, int index) {
    luaL_checktype(L, index, LUA_TTABLE);
    const auto n = static_cast<std::size_t>(lua_rawlen(L, index));
    std::vector<std::int32_t> values(n);
    for (std::size_t i = 0; i < n; ++i) {
        lua_rawgeti(L, index, static_cast<lua_Integer>(i + 1));
        int ok = 0;
        const lua_Integer v = lua_tointegerx(L, -1, &ok);
        lua_pop(L, 1);
        if (!ok) throw ReflectError("SortUtil: element " + std::to_string(i + 1) + " is not an integer");
        values[i] = static_cast<std::int32_t>(v);
    }
    return values;
}

void storeInts(lua_State* L, int index, const std::vector<std::int32_t>& values) {
    for (std::size_t i = 0; i < values.size(); ++i) {
        lua_pushinteger(L, values[i]);
        lua_rawseti(L, index, static_cast<lua_Integer>(i + 1));
    }
}

int heapSortFunction(lua_State* L) {
    std::vector<std::int32_t> values = intsAt(L, 1);
    SortUtil::HeapSort(values);
    storeInts(L, 1, values);
    return 0;
}

// MakeHeap(arr, index, length): index counts from 0, as a heap position does.
int makeHeapFunction(lua_State* L) {
    std::vector<std::int32_t> values = intsAt(L, 1);
    const auto index = static_cast<std::int32_t>(luaL_checkinteger(L, 2));
    const auto length = static_cast<std::int32_t>(luaL_checkinteger(L, 3));
    SortUtil::MakeHeap(values, index, length);
    storeInts(L, 1, values);
    return 0;
}

}  // namespace

QELT_REFLECT(SortUtil) {
    // Generic over the element type, so these work on the Lua stack rather than through typed overloads.
    lua::RawMethods::addStatic<SortUtil>("Sort", sortFunction);
    lua::RawMethods::addStatic<SortUtil>("HeapSort", heapSortFunction);
    lua::RawMethods::addStatic<SortUtil>("MakeHeap", makeHeapFunction);
}

}  // namespace qelt
