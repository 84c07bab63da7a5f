#pragma once

#include <string_view>

#include "engine/assets/Bytes.h"

namespace qelt {

// The client's reading of its masking key text (LauncherSettings::XorKeyStr and the scripts' keys).
class MaskKey {
public:
    // Masking::ParseXorKey, with a rejected key logged as an error; empty then.
    static Bytes ParseXorKey(std::string_view xorKeyStr);
};

}  // namespace qelt
