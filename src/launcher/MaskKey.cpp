/*
 * Wraps Masking::ParseXorKey so that the reason for a refused key text reaches the error log.
 */
#include "src/launcher/MaskKey.h"

#include <string>

#include "src/content/Masking.h"
#include "src/diagnostics/Log.h"

namespace qelt {

Bytes MaskKey::ParseXorKey(std::string_view xorKeyStr) {
    std::string rejection;
    Bytes key = Masking::ParseXorKey(xorKeyStr, &rejection);
    if (!rejection.empty()) Log::Error(rejection);
    return key;
}

}  // namespace qelt
