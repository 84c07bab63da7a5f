/*
 * Loads a picture by path in a coroutine and puts it on a UI image, and exposes the map id and
 * both steps to reflection.
 */
#include "src/roguelike/RoguelikeInfo.h"

#include "engine/assets/Texture2D.h"
#include "engine/core/reflect/Registry.h"
#include "engine/ui/RawImage.h"
#include "src/roguelike/EditorAssetLoader.h"

namespace qelt {

void RoguelikeInfo::SetRawi(const std::string& path, RawImage* image) {
    // The answer may come after this call has returned, so the callback holds Refs to both objects
    // and tests them rather than keeping raw pointers.
    Ref<RoguelikeInfo> self(this);
    Ref<RawImage> target(image);
    startCoroutine(EditorAssetLoader::Request(path, [self, target](EditorAssetLoader::Answer answer) {
        if (!self) return;
        self->ShowRawI(target.get(), answer.empty() ? nullptr : answer.front());
    }));
}

void RoguelikeInfo::ShowRawI(RawImage* image, const std::shared_ptr<Asset>& asset) {
    if (Object::isNull(image)) return;
    image->setTexture(std::dynamic_pointer_cast<Texture2D>(asset));
}

QELT_REFLECT(RoguelikeInfo) {
    cls.base<Behaviour>();
    cls.component();
    cls.field("MapId", &RoguelikeInfo::MapId);
    cls.method("SetRawi", &RoguelikeInfo::SetRawi);
    cls.method("ShowRawI", &RoguelikeInfo::ShowRawI);
}

}  // namespace qelt
