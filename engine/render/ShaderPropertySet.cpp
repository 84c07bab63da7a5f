/*
 * Stores typed values by integer id and hands out those ids for names. The name table is shared by
 * all sets, so an id looked up once fits each of them. Every value goes into one flat list through
 * set(), and the getters return their fallback, or an empty result, when the id is unset or holds
 * another type.
 */
#include "engine/render/ShaderPropertySet.h"

#include <algorithm>
#include <unordered_map>

namespace qelt {

namespace {

// The two members mirror each other: an id is the index of its name in `names`.
struct PropertyNames {
    std::unordered_map<std::string, int> ids;
    std::vector<std::string> names;
};

PropertyNames& propertyNames() {
    static PropertyNames table;
    return table;
}

}  // namespace

// A new name gets the next id, 0 for the first, so the lookup has no failure case. Ids depend on
// the order of first use and mean nothing in another run.
int ShaderPropertySet::propertyToID(std::string_view name) {
    auto& table = propertyNames();
    std::string key(name);
    if (auto it = table.ids.find(key); it != table.ids.end()) return it->second;
    const int id = static_cast<int>(table.names.size());
    table.names.push_back(key);
    table.ids.emplace(std::move(key), id);
    return id;
}

// An id out of range gives the empty string. The reference points into a growing vector, so copy
// the name before new names are registered.
const std::string& ShaderPropertySet::propertyName(int id) {
    static const std::string none;
    const auto& names = propertyNames().names;
    return id >= 0 && static_cast<std::size_t>(id) < names.size() ? names[static_cast<std::size_t>(id)]
                                                                  : none;
}

// Replaces the value even when its type differs, keeping one entry per id; the search is linear.
void ShaderPropertySet::set(int id, Value value) {
    for (auto& entry : entries_) {
        if (entry.id == id) {
            entry.value = std::move(value);
            return;
        }
    }
    entries_.push_back(Entry{id, std::move(value)});
}

// The pointer is good only until the set changes, as adding or removing entries can move them.
const ShaderPropertySet::Value* ShaderPropertySet::find(int id) const {
    for (const auto& entry : entries_)
        if (entry.id == id) return &entry.value;
    return nullptr;
}

float ShaderPropertySet::getFloat(int id, float fallback) const {
    const Value* v = find(id);
    // Types are not converted: a vector stored under this id gives the fallback.
    return v != nullptr && std::holds_alternative<float>(*v) ? std::get<float>(*v) : fallback;
}

Vector4 ShaderPropertySet::getVector(int id, const Vector4& fallback) const {
    const Value* v = find(id);
    return v != nullptr && std::holds_alternative<Vector4>(*v) ? std::get<Vector4>(*v) : fallback;
}

Color ShaderPropertySet::getColor(int id, const Color& fallback) const {
    const Value* v = find(id);
    // Colors are read from a Vector4 entry, so getVector() and getColor() see the same value.
    if (v == nullptr || !std::holds_alternative<Vector4>(*v)) return fallback;
    const auto& c = std::get<Vector4>(*v);
    return {c.x, c.y, c.z, c.w};
}

Matrix4x4 ShaderPropertySet::getMatrix(int id, const Matrix4x4& fallback) const {
    const Value* v = find(id);
    return v != nullptr && std::holds_alternative<Matrix4x4>(*v) ? std::get<Matrix4x4>(*v) : fallback;
}

ShaderTexture ShaderPropertySet::getTexture(int id) const {
    const Value* v = find(id);
    return v != nullptr && std::holds_alternative<ShaderTexture>(*v) ? std::get<ShaderTexture>(*v)
                                                                     : ShaderTexture{};
}

void ShaderPropertySet::remove(int id) {
    std::erase_if(entries_, [id](const Entry& e) { return e.id == id; });
}

// The other set wins: {1: a, 2: b} merged with {2: c, 3: d} gives {1: a, 2: c, 3: d}.
void ShaderPropertySet::merge(const ShaderPropertySet& other) {
    for (const auto& entry : other.entries_) set(entry.id, entry.value);
}

// Returns a shared_ptr copy, so the buffer outlives a later remove() while the caller holds it.
std::shared_ptr<ComputeBuffer> ShaderPropertySet::getBuffer(int id) const {
    const Value* v = find(id);
    return v != nullptr && std::holds_alternative<std::shared_ptr<ComputeBuffer>>(*v)
               ? std::get<std::shared_ptr<ComputeBuffer>>(*v)
               : nullptr;
}

}  // namespace qelt
