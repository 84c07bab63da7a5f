// ParseXorKey takes any text; a key it accepts must unmask what it masked.
#include <cstdlib>

#include "src/content/Masking.h"
#include "src/diagnostics/Log.h"
#include "src/launcher/MaskKey.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    qelt::Log::LogLevel = qelt::Log::ERROR + 1;  // keep rejected keys off the console
    std::string_view text(reinterpret_cast<const char*>(data), size);
    std::size_t cut = text.find('\n');
    std::string_view keyText = text.substr(0, cut);
    qelt::Bytes key = qelt::MaskKey::ParseXorKey(keyText);
    if (!key.empty() && key.size() != (keyText.size() + 2) / 3) std::abort();
    qelt::Bytes payload(data, data + size);
    qelt::Masking::SimpleXor(payload, key);
    qelt::Masking::SimpleXor(payload, key);
    if (payload != qelt::Bytes(data, data + size)) std::abort();
    return 0;
}
