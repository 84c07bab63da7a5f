/*
 * Records each host call, then gives it to the installed handler alone; without one, a matching
 * answer wins over the echo, and a parameter that fits neither gets no reply.
 */
#include "engine/android/AndroidHostCode.h"

#include "engine/core/Engine.h"

namespace qelt {

void AndroidHostCode::onCall(const std::string& method, const std::string& param) {
    calls_.emplace_back(method, param);
    if (handler) {
        handler(method, param);
        return;
    }
    if (auto found = answers.find(param); found != answers.end())
        answer(found->second);
    else if (echo)
        answer(param);
}

void AndroidHostCode::answer(const std::string& text) const {
    if (Engine* engine = Engine::currentOrNull()) engine->postMessage(receiverObject, receiverMethod, text);
}

}  // namespace qelt
