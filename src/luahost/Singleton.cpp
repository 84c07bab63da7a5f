/*
 * Keeps the Singleton template from depending on the mini-game host's header.
 */
#include "src/luahost/Singleton.h"

#include "src/luahost/MiniGameBehaviour.h"

namespace qelt::singleton_detail {

bool creationStopped() {
    return MiniGameBehaviour::GameState();
}

}  // namespace qelt::singleton_detail
