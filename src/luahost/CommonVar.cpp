#include "src/luahost/CommonVar.h"

#include "engine/core/ReflectStatic.h"
#include "engine/core/reflect/Registry.h"
#include "engine/io/Font.h"
#include "engine/ui/SharedAsset.h"

namespace qelt {

// Fonts reach scripts as engine references, as the text component hands them out.
QELT_REFLECT(CommonVar) {
    cls.staticField("IsQuitApp", &CommonVar::IsQuitApp);
    reflectStatic(
        cls, "GameFont", [] { return CommonVar::GameFont.get(); },
        [](Font* font) { CommonVar::GameFont = shareAsset(font); });
    reflectStatic(
        cls, "TitleFont", [] { return CommonVar::TitleFont.get(); },
        [](Font* font) { CommonVar::TitleFont = shareAsset(font); });
}

}  // namespace qelt
