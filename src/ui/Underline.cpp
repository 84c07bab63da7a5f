/*
 * Hands a graphic's vertices to a script function while the mesh is being rebuilt. The mesh
 * modifier hook and the reflected "ModifyMesh" both end in Modify, and enabling or disabling marks
 * the vertices dirty so that a rebuild follows.
 */
#include "src/ui/Underline.h"

#include "engine/core/GameObject.h"
#include "engine/core/reflect/Registry.h"
#include "engine/ui/Graphic.h"
#include "lua/LuaEnv.h"
#include "src/luahost/CommonVar.h"
#include "src/luahost/MainLua.h"

namespace qelt {

Graphic* Underline::graphic() {
    // A failed lookup is not kept, so a Graphic added later is still found.
    if (!m_Graphic) m_Graphic = gameObject()->getComponent<Graphic>();
    return m_Graphic.get();
}

void Underline::Modify(VertexHelper& vh) {
    MainLua* host = MainLua::Instance();
    // Without a live script environment the vertices pass through unchanged.
    if (!host || CommonVar::IsQuitApp) return;
    lua::LuaEnv* env = host->GetEnv();
    if (!env || env->disposed()) return;
    // Looked up at every rebuild, so a script reloaded meanwhile is the one called.
    lua::LuaFunction function = env->function(std::string(typeName()) + "Mgr.ModifyMesh");
    // A script without this function leaves the mesh as it is.
    if (function) function.call(static_cast<Behaviour*>(this), &vh);
}

void Underline::onEnable() {
    LuaBehaviour::onEnable();
    if (Graphic* g = graphic()) g->setVerticesDirty();
}

void Underline::onDisable() {
    if (Graphic* g = graphic()) g->setVerticesDirty();
    LuaBehaviour::onDisable();
}

QELT_REFLECT(Underline) {
    cls.base<LuaBehaviour>();
    cls.component();
    cls.property("graphic", &Underline::graphic);
    cls.method("ModifyMesh", [](Underline& u, VertexHelper* vh) {
        if (vh) u.Modify(*vh);
    });
}

QELT_REFLECT(CustomTextMotion) {
    cls.base<LuaBehaviour>();
    cls.component();
}

}  // namespace qelt
