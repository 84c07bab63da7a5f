/*
 * Calls a behaviour's text method by name through reflection, and returns false if no class info
 * or matching method is found.
 */
#include "engine/core/MessageDispatch.h"

#include <span>

#include "engine/core/Behaviour.h"
#include "engine/core/reflect/Registry.h"

namespace qelt {

bool deliverMessage(Behaviour& behaviour, std::string_view methodName, std::string_view text) {
    const ClassInfo* info = Registry::instance().classOf(behaviour);
    if (!info) return false;
    const Overload* method = info->findTextMethod(methodName);
    if (!method) return false;
    // An inherited method expects a pointer to the class that owns it, hence the conversion.
    void* self = info->toBase(ClassInfo::self(static_cast<Object*>(&behaviour)), method->owner());
    const Value argument{std::string(text)};
    method->call(self, std::span<const Value>(&argument, 1));
    return true;
}

}  // namespace qelt
