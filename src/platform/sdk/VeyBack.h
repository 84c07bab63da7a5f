#pragma once

#include <functional>
#include <string>

#include "engine/core/reflect/Value.h"

namespace qelt {

// The callback of a platform SDK request: (code, msg, dataStr), where dataStr is the answer's data as
// JSON text, or none when the answer has no data.
using VeyBack = std::function<void(int code, std::string msg, Value dataStr)>;

}  // namespace qelt
