// _MaskData is its own inverse and never touches the seed bytes.
#include <cstdlib>
#include <cstring>

#include "engine/assets/Bytes.h"
#include "src/content/Masking.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    qelt::Bytes bytes(data, data + size);
    qelt::Masking::_MaskData(bytes);
    if (size >= 4 && std::memcmp(bytes.data(), data, 4) != 0) std::abort();
    qelt::Masking::_MaskData(bytes);
    if (bytes != qelt::Bytes(data, data + size)) std::abort();
    return 0;
}
