// SortUtil from a script, sorting 10,000 records by three keys, next to std::sort over the same
// records with the same three comparisons written by hand in C++.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "engine/core/reflect/ClassBuilder.h"
#include "engine/core/reflect/Registry.h"
#include "lua/LuaEnv.h"
#include "src/luahost/SortUtil.h"

using namespace qelt;

namespace {

struct BenchRow {
    std::int32_t Level = 0;
    std::string Name;
    std::int64_t Id = 0;
};

constexpr int kRows = 10000;

// The same rows for both sides: 50 levels, 1,000 names (some of them Chinese), unique ids, shuffled.
std::vector<BenchRow> makeRows() {
    // The seed is fixed, so each call returns the same rows in the same order and the script and
    // C++ sides sort identical input.
    std::mt19937 random(7);
    const char* stems[] = {"张", "李", "王", "Ann", "Bob", "赵", "Kai", "阿"};
    std::vector<BenchRow> rows(kRows);
    for (int i = 0; i < kRows; ++i) {
        // With 50 levels, about 200 of the 10,000 rows share each one, so the name comparison is
        // reached often and the id settles only the few rows that match in both.
        rows[i].Level = static_cast<std::int32_t>(random() % 50);
        rows[i].Name = std::string(stems[random() % 8]) + std::to_string(random() % 125);
        // Ids start above the 32-bit range, so they need a 64-bit comparison. Being unique, they
        // leave no two rows equal under the three keys.
        rows[i].Id = 5000000000LL + i;
    }
    std::shuffle(rows.begin(), rows.end(), random);
    return rows;
}

}  // namespace

// The strings given here are the names by which the script assigns the fields and the sort keys
// refer to them.
QELT_REFLECT(BenchRow) {
    cls.constructor<>();
    cls.field("Level", &BenchRow::Level);
    cls.field("Name", &BenchRow::Name);
    cls.field("Id", &BenchRow::Id);
}

namespace {

// Builds the rows in a Lua environment as registered records; every iteration sorts a fresh copy.
void sortFromScript(benchmark::State& state, const char* keys) {
    lua::LuaEnv env;
    // fresh() copies only references into a new table, so the records are created once and each
    // sort starts again from the shuffled order in source.
    env.doString(R"(
        source = {}
        function add(level, name, id)
            local r = BenchRow() r.Level, r.Name, r.Id = level, name, id
            source[#source + 1] = r
        end
        function fresh() list = table.move(source, 1, #source, 1, {}) end
    )");
    lua_State* L = env.state();
    for (const BenchRow& row : makeRows()) {
        lua_getglobal(L, "add");
        lua_pushinteger(L, row.Level);
        lua_pushlstring(L, row.Name.data(), row.Name.size());
        lua_pushinteger(L, row.Id);
        lua_call(L, 3, 0);
    }
    // keys is the text of a Lua table constructor and is pasted into the chunk as it stands.
    env.doString(std::string("keys = ") + keys);
    for (auto _ : state) {
        // Copying the list and looking up the function and its arguments stay outside the measured
        // time.
        state.PauseTiming();
        env.doString("fresh()");
        lua_getglobal(L, "SortUtil");
        lua_getfield(L, -1, "Sort");
        lua_getglobal(L, "list");
        lua_getglobal(L, "keys");
        state.ResumeTiming();
        // Takes Sort and its two arguments off the stack and leaves one result above the SortUtil
        // table.
        lua_call(L, 2, 1);
        benchmark::DoNotOptimize(lua_topointer(L, -1));
        // Drops the result and the SortUtil table, so the stack does not grow from one iteration
        // to the next.
        lua_settop(L, 0);
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

// The comparator is a template parameter, which lets the compiler inline it into std::sort.
template <class Less>
void sortInCpp(benchmark::State& state, Less less) {
    // Owns the records that source and list point into, so it must not be resized once the
    // pointers are taken.
    std::vector<BenchRow> rows = makeRows();
    std::vector<const BenchRow*> source;
    for (const BenchRow& row : rows) source.push_back(&row);
    std::vector<const BenchRow*> list;
    for (auto _ : state) {
        state.PauseTiming();
        // Restores the shuffled order; otherwise every iteration after the first would sort an
        // already sorted list.
        list = source;
        state.ResumeTiming();
        std::sort(list.begin(), list.end(), less);
        benchmark::DoNotOptimize(list.data());
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

// Keys: level descending, then name in ordinal order, then id.
void BM_SortUtilThreeKeys(benchmark::State& state) {
    sortFromScript(state, "{ '!Level', 'Name', 'Id' }");
}
BENCHMARK(BM_SortUtilThreeKeys)->Unit(benchmark::kMillisecond);

void BM_StdSortThreeKeys(benchmark::State& state) {
    sortInCpp(state, [](const BenchRow* a, const BenchRow* b) {
        if (a->Level != b->Level) return a->Level > b->Level;
        // A result of 0 means equal names and falls through to the id.
        if (const int r = SortUtil::CompareOrdinal(a->Name, b->Name)) return r < 0;
        return a->Id < b->Id;
    });
}
BENCHMARK(BM_StdSortThreeKeys)->Unit(benchmark::kMillisecond);

// The same with the name collated ("#Name").
void BM_SortUtilThreeKeysCollated(benchmark::State& state) {
    sortFromScript(state, "{ '!Level', '#Name', 'Id' }");
}
BENCHMARK(BM_SortUtilThreeKeysCollated)->Unit(benchmark::kMillisecond);

void BM_StdSortThreeKeysCollated(benchmark::State& state) {
    sortInCpp(state, [](const BenchRow* a, const BenchRow* b) {
        if (a->Level != b->Level) return a->Level > b->Level;
        // Only this comparison differs from the ordinal variant, matching the "#" in the script's
        // key.
        if (const int r = SortUtil::CompareCulture(a->Name, b->Name)) return r < 0;
        return a->Id < b->Id;
    });
}
BENCHMARK(BM_StdSortThreeKeysCollated)->Unit(benchmark::kMillisecond);

}  // namespace
