#pragma once

#include "engine/core/Object.h"
#include "engine/ui/VertexHelper.h"
#include "src/luahost/LuaBehaviour.h"

namespace qelt {

class Graphic;

// A behaviour-bridge component that hands the element's vertices to its script at every rebuild
// ("UnderlineMgr.ModifyMesh"(component, vertices)), which draws the underline into them. Enabling
// and disabling it rebuild the element at once.
class Underline final : public LuaBehaviour, public IMeshModifier {
    QELT_OBJECT(Underline)
public:
    Underline() = default;

    Graphic* graphic();
    void modifyMesh(VertexHelper& helper) override { Modify(helper); }
    void Modify(VertexHelper& vh);

protected:
    void onEnable() override;
    void onDisable() override;

private:
    Ref<Graphic> m_Graphic;
};

// The text-motion effect: a behaviour-bridge component whose script table does all the work.
class CustomTextMotion final : public LuaBehaviour {
    QELT_OBJECT(CustomTextMotion)
public:
    CustomTextMotion() = default;
};

}  // namespace qelt
