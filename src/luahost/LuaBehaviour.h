#pragma once

#include <string>
#include <string_view>

#include "engine/core/Behaviour.h"
#include "lua/LuaFunction.h"

namespace qelt {

class FieldInfo;
namespace lua {
class LuaEnv;
}

// Base of a component whose behaviour is written in Lua: each lifecycle and visibility event calls the
// function of that name in the script table named after the concrete class followed by "Mgr", with the
// component as the only argument. The public settings reach the script as Lua source in CsData.
class LuaBehaviour : public Behaviour {
    QELT_OBJECT(LuaBehaviour)
public:
    // "return {Name=value,...}", rebuilt by the validation step; empty until then.
    std::string CsData;

    // Calls "<Class>Mgr.<methodName>" (looked up afresh each time) unless there is no host, the
    // application is quitting, or the path leads to no function.
    virtual void TryCall(const std::string& methodName);
    // Like TryCall with a complete global path; the function found is cached for later calls.
    void CallOnWillRenderObject(const std::string& methodName);
    void ClearWillRenderObjectAction();
    // Whether a field goes into CsData.
    virtual bool CheckData(const FieldInfo& field) const;

    // The CsData text of the component's current settings.
    std::string BuildCsData() const;

protected:
    LuaBehaviour() = default;

    void awake() override;
    void onEnable() override;
    void onDisable() override;
    void onDestroy() override;
    void onBecameVisible() override;
    void onBecameInvisible() override;
    void onWillRenderObject(Component* camera) override;
    // Rebuilds CsData, then calls the script's "OnValidate".
    void onValidate() override;

private:
    lua::Hook<void(LuaBehaviour*)> _onWillRenderObjectAction;
};

}  // namespace qelt
