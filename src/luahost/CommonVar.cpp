#include "src/luahost/CommonVar.h"

#include "engine/assets/Font.h"
#include "engine/core/reflect/Registry.h"
#include "engine/ui/SharedAsset.h"

namespace qelt {

// Fonts reach scripts as engine references, as the text component hands them out.
QELT_REFLECT(CommonVar) {
    cls.staticField("IsQuitApp", &CommonVar::IsQuitApp);
    cls.staticProperty(
        "GameFont", [] { return CommonVar::GameFont.get(); },
        [](Font* font) { CommonVar::GameFont = shareAsset(font); });
    cls.staticProperty(
        "TitleFont", [] { return CommonVar::TitleFont.get(); },
        [](Font* font) { CommonVar::TitleFont = shareAsset(font); });
}

}  // namespace qelt
