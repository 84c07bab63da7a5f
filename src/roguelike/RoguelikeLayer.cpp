/*
 * Names the containers and cell objects of map layers 3 to 6, and loads a cell's atlas sprite in a
 * coroutine on a behaviour the caller supplies.
 */
#include "src/roguelike/RoguelikeLayer.h"

#include "engine/core/Behaviour.h"
#include "engine/core/reflect/Registry.h"
#include "engine/ui/Image.h"
#include "engine/ui/Sprite.h"
#include "src/roguelike/EditorAssetLoader.h"

namespace qelt {

std::string RoguelikeLayer::ContainerName(std::int32_t layer) {
    switch (layer) {
        case 3:
            return "行走层";
        case 4:
            return "装饰一层";
        case 5:
            return "事件层";
        case 6:
            return "装饰二层";
        default:
            return {};
    }
}

std::string RoguelikeLayer::ObjectName(std::int32_t layer, std::int32_t posX, std::int32_t posY) {
    const char* prefix = "";
    switch (layer) {
        case 3:
            prefix = "Brick ";
            break;
        case 4:
            prefix = "DecorationAfter ";
            break;
        case 5:
            prefix = "Event ";
            break;
        case 6:
            prefix = "DecorationBefore ";
            break;
        default:
            return {};
    }
    // The row comes first: layer 3 at posX 2, posY 7 gives "Brick 7_2".
    return prefix + std::to_string(posY) + "_" + std::to_string(posX);
}

void RoguelikeLayer::ShowSprite(Behaviour& runner, Image* image, std::string& atlas,
                                const std::string& icon) {
    // The search resumes 9 characters on, the length of both spellings, so replaced text isn't
    // scanned again. Matching is case-sensitive, so a second call with the same string changes
    // nothing.
    for (std::size_t at = atlas.find("roguelike"); at != std::string::npos;
         at = atlas.find("roguelike", at + 9))
        atlas.replace(at, 9, "RogueLike");
    Ref<Image> target(image);
    runner.startCoroutine(EditorAssetLoader::Request(
        "lib/atlas/" + atlas + "Atlas", [target, icon](EditorAssetLoader::Answer answer) {
            auto sprite = EditorAssetLoader::FindSprite(answer, icon);
            // The image may be gone by the time the answer arrives, so the Ref is tested here and
            // not just when the request starts.
            if (!sprite || !target) return;
            target->setSprite(sprite);
            target->setNativeSize();
        }));
}

QELT_REFLECT(RoguelikeLayer) {
    cls.staticMethod("CellKey", &RoguelikeLayer::CellKey);
    cls.staticMethod("ContainerName", &RoguelikeLayer::ContainerName);
    cls.staticMethod("ObjectName", &RoguelikeLayer::ObjectName);
}

}  // namespace qelt
