#pragma once

#include <functional>

#include "engine/ui/BaseMeshEffect.h"

namespace qelt {

class GameObject;

// Hands the element's vertices to a script callback at every rebuild.
class CommonMeshModify final : public BaseMeshEffect {
    QELT_OBJECT(CommonMeshModify)
public:
    using Callback = std::function<void(VertexHelper*)>;

    CommonMeshModify() = default;

    // The component on go (added when missing) with the callback set.
    static CommonMeshModify* SetCallback(GameObject* go, Callback callback);
    void SetCallback(Callback callback);

    void ModifyMesh(VertexHelper& vh) override;

protected:
    void onDestroy() override;

private:
    Callback _modifyMeshCallback;
};

}  // namespace qelt
