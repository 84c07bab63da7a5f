#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace qelt {

namespace lua {
class LuaEnv;
}

// A table file that cannot be opened or read: the message names the file and, for a bad line, its
// line number.
class ConfigTableError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Reads the authoring project's exported tables: text files of one Lua statement per line, where a
// line starting "LC" names the columns and a line starting "L1" is a data row. Rows are evaluated in
// the reader's own Lua environment, walled off from its globals, with an instruction budget, since
// the files are outside input.
class ConfigTableReader {
public:
    enum class Kind { Integer, Text, OptionalText };
    struct Column {
        std::string name;
        Kind kind = Kind::Integer;
        // Position before any header names the column: 0, or -1 for "absent".
        int start = 0;
    };
    struct Cell {
        std::int32_t integer = 0;
        std::string text;
        // False when the column's position is -1 (the table has no such column).
        bool present = true;
    };
    using Row = std::vector<Cell>;

    // A reader with a fresh environment of its own, defining GetTable for `columnCount` columns.
    explicit ConfigTableReader(std::size_t columnCount);
    // A reader over an environment that the caller keeps (shared across several files).
    ConfigTableReader(lua::LuaEnv& env, std::size_t columnCount);
    ~ConfigTableReader();
    ConfigTableReader(const ConfigTableReader&) = delete;
    ConfigTableReader& operator=(const ConfigTableReader&) = delete;

    // Defines GetTable in `env`, returning `columnCount` positions of myTable.
    static void DefineGetTable(lua::LuaEnv& env, std::size_t columnCount);
    // Writes "where: reason" to the console and throws it as a ConfigTableError.
    [[noreturn]] static void Fail(const std::string& where, const std::string& reason);
    // The application's data folder followed by the relative path.
    static std::string TablePath(const std::string& relativePath);

    // Reads the file at TablePath(relativePath); `onRow` gets one cell per column, in column order.
    // Throws ConfigTableError (also written to the console) for a missing file or a malformed line;
    // rows handed over before stay handed over.
    void Read(const std::string& relativePath, const std::vector<Column>& columns,
              const std::function<void(const Row&)>& onRow);

private:
    Row evaluateRow(const std::string& statement, const std::vector<Column>& columns,
                    const std::vector<int>& positions);

    std::unique_ptr<lua::LuaEnv> own_;
    lua::LuaEnv* env_;
};

}  // namespace qelt
