#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qelt {

// The choice list of map types, from the authoring project's map-type text (GB2312, a single list
// name=type,name=type with line breaks beside the commas).
class MapTypeAttribute {
public:
    static constexpr const char* kPath = "/../../../ExcelConfig/MapType.txt";

    static inline std::optional<std::vector<std::int32_t>> Types;
    static inline std::optional<std::vector<std::string>> Names;

    // Reads the file while Types is none; throws ConfigTableError for a missing file or a bad piece,
    // leaving Types none so the next use tries again.
    static void Init();
    static std::vector<std::string> GetNames();
    // Throws std::out_of_range for an index outside the list.
    static std::int32_t GetMapTypeByIdx(std::int32_t idx);
    static std::int32_t GetDefaultIndex(std::int32_t mapType);
    static void Clear();
};

}  // namespace qelt
