#pragma once

#include "engine/assets/Asset.h"
#include "engine/core/GameObject.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qelt {

class Transform;

// A scene-object template from a bundle: a GameObject tree in JSON, instantiated into live scene
// objects whose component fields are set by name through the reflection registry.
//
//   {
//     "name": "FirstLoadingView",   the object's name (the root's defaults to the asset name)
//     "active": true,               default true
//     "layer": 5, "tag": "Untagged",
//     "rect": true,                 a RectTransform in place of the Transform (default false)
//     "transform": {                placement: localPosition, localEulerAngles, localRotation [x,y,z,w],
//       "anchorMin": [0, 0]         localScale, anchorMin, anchorMax, pivot, sizeDelta, anchoredPosition,
//     },                            offsetMin, offsetMax; other keys are set by name through the registry
//     "components": [
//       {"type": "Image", "enabled": true, "fields": {"color": [1, 1, 1, 1], "sprite": {"$asset": "bg"}}}
//     ],
//     "children": [ { ...the same form... } ]
//   }
//
// Field values are JSON numbers, texts (also enum value names), booleans, arrays or objects (vectors
// and colours as [x, y, z] or {"x": ..}), and references: {"$ref": "Panel/Title"} is the object at
// that path below the root ("" is the root itself), {"$ref": "Panel/Title", "component": "Text"} a
// component of it, {"$asset": "name"} an asset of the same bundle (kept alive by the instance).
// Fields are set while the tree is still inactive, so awake() sees them, as with any loaded scene.
class GameObjectTemplate : public Asset {
    QELT_OBJECT(GameObjectTemplate)
public:
    using Assets = std::map<std::string, std::shared_ptr<Asset>, std::less<>>;

    GameObjectTemplate(std::string name, std::string json, Assets assets = {});

    const std::string& json() const noexcept { return json_; }
    const Assets& assets() const noexcept { return assets_; }

    // A new tree in the active scene of the current engine, under `parent` (keeping the template's
    // local placement) or as a root. Null with lastError() when the JSON cannot be instantiated;
    // unknown fields are skipped and named in lastError().
    GameObject* instantiate(Transform* parent = nullptr);
    const std::string& lastError() const noexcept { return lastError_; }

    // The "$asset" names the JSON refers to; nullopt when it is not valid JSON.
    static std::optional<std::vector<std::string>> referencedAssets(std::string_view json);

protected:
    void releaseContent() noexcept override;

private:
    std::string json_;
    Assets assets_;
    std::string lastError_;
};

}  // namespace qelt
