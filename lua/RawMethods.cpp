/*
 * Keeps one process-wide list of raw functions behind a mutex, which registration updates and of()
 * filters by class.
 */
#include "lua/RawMethods.h"

#include <deque>
#include <mutex>

namespace qelt::lua {

namespace {

struct Table {
    std::mutex mutex;
    // A deque leaves its elements in place when push_back grows it, so the pointers from of() stay
    // valid.
    std::deque<RawMethods::Entry> entries;
};

Table& table() {
    static Table t;
    return t;
}

void addEntry(const ClassInfo& cls, std::string_view name, lua_CFunction function, bool isStatic) {
    Table& t = table();
    std::lock_guard lock(t.mutex);
    for (auto& e : t.entries) {
        // A repeated name replaces the function and keeps its position; an instance and a static
        // entry may share a name.
        if (e.cls == &cls && e.name == name && e.isStatic == isStatic) {
            e.function = function;
            return;
        }
    }
    t.entries.push_back({&cls, std::string(name), function, isStatic});
}

}  // namespace

void RawMethods::add(const ClassInfo& cls, std::string_view name, lua_CFunction function) {
    addEntry(cls, name, function, false);
}

void RawMethods::addStatic(const ClassInfo& cls, std::string_view name, lua_CFunction function) {
    addEntry(cls, name, function, true);
}

std::vector<const RawMethods::Entry*> RawMethods::of(const ClassInfo* cls) {
    Table& t = table();
    std::lock_guard lock(t.mutex);
    std::vector<const Entry*> out;
    for (const auto& e : t.entries) {
        if (e.cls == cls) out.push_back(&e);
    }
    return out;
}

}  // namespace qelt::lua
