#pragma once

#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qelt {

// Parsers of the launcher's own text files, kept free of I/O so that each can be tested and fuzzed alone.
class LauncherFiles {
public:
    // "firstkey.txt": one "name<TAB>replacement" pair a line; other lines are skipped.
    static std::map<std::string, std::string> ParseFirstKey(std::string_view text);
    // "gameDefine.txt" / "ConstDefine.txt": key=value lines, "#" comments; key and value trimmed,
    // anything after a second "=" dropped. Pairs in file order (a later key overrides when stored).
    static std::vector<std::pair<std::string, std::string>> ParseGameDefine(std::string_view text);
    // A decimal integer setting; false when the text is not one.
    static bool ParseInt(std::string_view text, int& value);
};

}  // namespace qelt
