/*
 * Creates the one UpdateWork on first use, once the engine exists; AddLuaHost is cleared before
 * the component is added, and output is silenced again afterwards.
 */
#include "fuzz/support/FuzzLauncher.h"

#include "engine/core/GameObject.h"
#include "fuzz/support/FuzzHost.h"
#include "src/launcher/UpdateWork.h"

namespace qelt {

UpdateWork& FuzzLauncher::instance() {
    static UpdateWork* work = [] {
        FuzzHost::instance();
        UpdateWork::AddLuaHost = false;
        UpdateWork* added = GameObject::create("UpdateWork")->addComponent<UpdateWork>();
        FuzzHost::silence();
        return added;
    }();
    return *work;
}

}  // namespace qelt
