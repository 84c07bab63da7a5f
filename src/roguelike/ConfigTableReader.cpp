/*
 * Turns exported table files into typed cells by letting Lua evaluate each data row. Read scans
 * the file line by line: a header line maps column names to positions, and a row line goes through
 * evaluateRow, which assigns the row to the global myTable and calls GetTable to fetch the wanted
 * positions. GetTable must therefore exist in the environment with the same column count as the
 * list given to Read; both constructors define it. Failures inside a row are rethrown with the
 * file and line number.
 */
#include "src/roguelike/ConfigTableReader.h"

#include <fstream>

#include "engine/core/Application.h"
#include "engine/core/Console.h"
#include "engine/core/Engine.h"
#include "lua/LuaEnv.h"
#include "lua/LuaError.h"

#include <lauxlib.h>
#include <lua.h>

namespace qelt {

namespace {

// A row is a table literal; anything near this many instructions is not one.
constexpr int kRowInstructionBudget = 1'000'000;

// Runs when the instruction count is used up; the Lua error it raises unwinds the running chunk
// and comes back as a failed lua_pcall.
void budgetHook(lua_State* L, lua_Debug*) {
    luaL_error(L, "row statement runs too long");
}

bool startsWith(const std::string& line, const char* prefix) {
    return line.rfind(prefix, 0) == 0;
}

}  // namespace

void ConfigTableReader::Fail(const std::string& where, const std::string& reason) {
    std::string message = where + ": " + reason;
    Console::current().error(message);
    throw ConfigTableError(message);
}

// own_ is declared before env_, so it is already built when env_ takes its pointer.
ConfigTableReader::ConfigTableReader(std::size_t columnCount)
    : own_(std::make_unique<lua::LuaEnv>()), env_(own_.get()) {
    DefineGetTable(*env_, columnCount);
}

ConfigTableReader::ConfigTableReader(lua::LuaEnv& env, std::size_t columnCount) : env_(&env) {
    DefineGetTable(*env_, columnCount);
}

// Defined here because unique_ptr needs the complete LuaEnv type to delete it, and the header only
// declares it.
ConfigTableReader::~ConfigTableReader() = default;

// For two columns the generated text is "function GetTable(index1,index2) return
// myTable[index1],myTable[index2] end". myTable is looked up at call time, so one definition
// serves every row.
void ConfigTableReader::DefineGetTable(lua::LuaEnv& env, std::size_t columnCount) {
    std::string params;
    std::string results;
    for (std::size_t i = 1; i <= columnCount; ++i) {
        const std::string index = "index" + std::to_string(i);
        params += (i > 1 ? "," : "") + index;
        results += (i > 1 ? ",myTable[" : "myTable[") + index + "]";
    }
    env.doString("function GetTable(" + params + ") return " + results + " end", "chunk");
}

std::string ConfigTableReader::TablePath(const std::string& relativePath) {
    return Engine::current().application().dataPath() + relativePath;
}

void ConfigTableReader::Read(const std::string& relativePath, const std::vector<Column>& columns,
                             const std::function<void(const Row&)>& onRow) {
    const std::string path = TablePath(relativePath);
    std::ifstream file(path, std::ios::binary);
    if (!file) Fail(path, "cannot open the table file");

    std::vector<int> positions;
    // Until a header names a column, its declared start position applies. A later header changes
    // only the columns it lists.
    for (const Column& column : columns) positions.push_back(column.start);

    std::string line;
    int lineNumber = 0;
    while (std::getline(file, line)) {
        ++lineNumber;
        // The file is opened in binary mode, so the carriage return of a CRLF line ending is still
        // there.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const std::string where = path + ":" + std::to_string(lineNumber);
        if (startsWith(line, "LC")) {
            const auto open = line.find('{');
            const auto close = line.find('}');
            if (open == std::string::npos || close == std::string::npos || close < open)
                Fail(where, "header line without its braces");
            const std::string inner = line.substr(open + 1, close - open - 1);
            int index = 0;
            std::size_t from = 0;
            while (true) {
                const auto comma = inner.find(',', from);
                const std::string piece =
                    inner.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
                // A piece must equal the quoted name exactly, with no spaces around it. For
                // {"Id","Icon"} the column Icon gets position 1; names not asked for are skipped
                // but still counted.
                for (std::size_t c = 0; c < columns.size(); ++c)
                    if (piece == "\"" + columns[c].name + "\"") positions[c] = index;
                if (comma == std::string::npos) break;
                from = comma + 1;
                ++index;
            }
        } else if (startsWith(line, "L1")) {
            const auto open = line.find('{');
            // The last brace closes the row, unlike in the header, because a row's values may
            // themselves be tables with braces.
            const auto close = line.rfind('}');
            if (open == std::string::npos || close == std::string::npos || close < open)
                Fail(where, "row line without its braces");
            Row row;
            try {
                row = evaluateRow("myTable=" + line.substr(open, close - open + 1), columns, positions);
            } catch (const std::exception& e) {
                Fail(where, e.what());
            }
            // Called outside the try block, so an exception thrown by the callback keeps its own
            // type and gets no file and line prefix.
            onRow(row);
        }
    }
    // Reaching the end of the file also stops getline, but only a real I/O failure sets the bad
    // bit.
    if (file.bad()) Fail(path, "read error");
}

ConfigTableReader::Row ConfigTableReader::evaluateRow(const std::string& statement,
                                                      const std::vector<Column>& columns,
                                                      const std::vector<int>& positions) {
    lua_State* L = env_->state();
    const int base = lua_gettop(L);
    // Removes the hook and restores the stack height on every exit, including the throws below.
    // Each exception copies its Lua message before this destructor pops it.
    struct Restore {
        lua_State* L;
        int base;
        ~Restore() {
            lua_sethook(L, nullptr, 0, 0);
            lua_settop(L, base);
        }
    } restore{L, base};

    // Mode "t" accepts only source text and refuses precompiled chunks.
    if (luaL_loadbufferx(L, statement.data(), statement.size(), "chunk", "t") != LUA_OK)
        throw ConfigTableError(lua_tostring(L, -1));
    // The row sees no globals: its one assignment lands in the environment's globals through
    // __newindex, and any name it reads is nil.
    lua_newtable(L);
    // This second table becomes the metatable of the first. The first stays empty, so assigning
    // myTable in it triggers __newindex.
    lua_newtable(L);
    lua_pushglobaltable(L);
    lua_setfield(L, -2, "__newindex");
    lua_setmetatable(L, -2);
    // The first upvalue of a loaded chunk is its _ENV, so this replaces the globals the row would
    // otherwise use.
    lua_setupvalue(L, -2, 1);
    lua_sethook(L, &budgetHook, LUA_MASKCOUNT, kRowInstructionBudget);
    if (lua_pcall(L, 0, 0, 0) != LUA_OK) throw ConfigTableError(lua_tostring(L, -1));

    lua_getglobal(L, "GetTable");
    // Header positions count from 0 and Lua tables from 1. A position of -1 asks for index 0, and
    // its result is ignored below.
    for (int position : positions) lua_pushinteger(L, position + 1);
    const int n = static_cast<int>(columns.size());
    if (lua_pcall(L, n, n, 0) != LUA_OK) throw ConfigTableError(lua_tostring(L, -1));

    Row row(columns.size());
    for (int c = 0; c < n; ++c) {
        // Both calls consumed their functions and arguments, so the results start right above the
        // saved stack top.
        const int slot = base + 1 + c;
        Cell& cell = row[static_cast<std::size_t>(c)];
        const Column& column = columns[static_cast<std::size_t>(c)];
        if (positions[static_cast<std::size_t>(c)] < 0) {
            cell.present = false;
            continue;
        }
        if (column.kind == Kind::Integer) {
            int isInteger = 0;
            // The type check comes first because lua_tointegerx would also convert a string such
            // as "5". A float with an integral value, such as 5.0, is accepted.
            const lua_Integer value =
                lua_type(L, slot) == LUA_TNUMBER ? lua_tointegerx(L, slot, &isInteger) : 0;
            if (!isInteger) throw ConfigTableError("column " + column.name + " holds no integer");
            cell.integer = static_cast<std::int32_t>(value);
        } else if (lua_isnil(L, slot)) {
            // A nil OptionalText cell stays present with empty text; only a position of -1 marks a
            // cell as absent.
            if (column.kind == Kind::Text) throw ConfigTableError("column " + column.name + " is nil");
        } else {
            std::size_t size = 0;
            // luaL_tolstring pushes the converted string, which also covers numbers and booleans.
            // It must be popped after copying to keep the stack level.
            const char* text = luaL_tolstring(L, slot, &size);
            cell.text.assign(text, size);
            lua_pop(L, 1);
        }
    }
    return row;
}

}  // namespace qelt
