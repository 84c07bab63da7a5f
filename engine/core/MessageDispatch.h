#pragma once

#include <string_view>

namespace qelt {

class Behaviour;

// Calls `methodName(text)` on the behaviour when its class (as the reflection registry describes
// it) has a method of that name taking one text argument. Returns false when it has none.
bool deliverMessage(Behaviour& behaviour, std::string_view methodName, std::string_view text);

}  // namespace qelt
