// The monitor's Base64 reader: any text is refused with std::invalid_argument or gives three bytes
// for every four characters, less the padding.
#include <stdexcept>
#include <string>
#include <string_view>

#include "fuzz/support/FuzzHost.h"
#include "src/diagnostics/monitor/LuaMon.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string decoded;
    try {
        decoded = qelt::LuaMon::decodeBase64(text);
    } catch (const std::invalid_argument&) {
        return 0;
    }
    std::string clean;
    for (char c : text)
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n') clean.push_back(c);
    std::size_t padding = 0;
    while (padding < 2 && padding < clean.size() && clean[clean.size() - 1 - padding] == '=') ++padding;
    qelt::FuzzHost::check(decoded.size() == clean.size() / 4 * 3 - padding);
    return 0;
}
