// The key-file and launcher-settings parsers over arbitrary text.
#include <cstdlib>

#include "src/launcher/LauncherFiles.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    for (const auto& [name, replacement] : qelt::LauncherFiles::ParseFirstKey(text))
        if (name.empty() || name.find('\t') != std::string::npos ||
            replacement.find('\t') != std::string::npos)
            std::abort();
    // Splitting at '=' must leave none behind: a line such as "a=b=c" may not yield the value
    // "b=c".
    for (const auto& [key, value] : qelt::LauncherFiles::ParseGameDefine(text)) {
        if (key.find('=') != std::string::npos || value.find('=') != std::string::npos) std::abort();
        int number = 0;
        // The result is ignored, because the value may be no number at all; the call only has to
        // return without throwing.
        qelt::LauncherFiles::ParseInt(value, number);
    }
    return 0;
}
