// Feeds arbitrary HTTP-DNS answers to the address parser and traps when it gives anything but "0" or
// a dotted IPv4 address that the answer's first piece holds.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "src/diagnostics/AppPerMonitoring.h"

namespace {

void check(bool condition) {
    if (!condition) __builtin_trap();
}

bool isDottedQuad(const std::string& text) {
    int parts = 0;
    std::size_t start = 0;
    while (parts < 4) {
        std::size_t end = text.find('.', start);
        std::string part = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (part.empty() || part.size() > 3 || part.find_first_not_of("0123456789") != std::string::npos ||
            std::stoi(part) > 255)
            return false;
        ++parts;
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return parts == 4 && std::count(text.begin(), text.end(), '.') == 3;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view answer(reinterpret_cast<const char*>(data), size);
    const std::string ip = qelt::AppPerMonitoring::ParseDnsAnswer(answer);
    if (ip != "0") {
        check(isDottedQuad(ip));
        check(answer.substr(0, answer.find(';')).find(ip) != std::string_view::npos);
    }
    return 0;
}
