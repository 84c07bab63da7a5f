// HexStringToBytes either gives half as many bytes as characters (rounded up) or a format error.
#include <cstdlib>

#include "src/launcher/CryptoUtil.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        qelt::Bytes bytes = qelt::CryptoUtil::HexStringToBytes(text);
        if (bytes.size() != (size + 1) / 2) std::abort();
        if (qelt::CryptoUtil::HexStringToBytes(qelt::CryptoUtil::BytesToHexString(bytes)) != bytes)
            std::abort();
    } catch (const qelt::FormatError&) {
    }
    return 0;
}
