/*
 * Sizes the loading picture to a 1:2 shape that covers the interface, choosing the axis to stretch
 * by the screen's height-to-width ratio.
 */
#include "src/launcher/LoadingBackground.h"

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/RectTransform.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"

namespace qelt {

void LoadingBackground::SetLoadingBgSize(Graphic* bgLoading) {
    if (!bgLoading || bgLoading->isDestroyed()) return;
    RectTransform* picture = bgLoading->rectTransform();
    // The interface root is the interface parent the launcher places its screens under.
    Canvas* canvas = bgLoading->canvas();
    Canvas* root = canvas ? canvas->rootCanvas() : nullptr;
    RectTransform* uiParent = root ? root->rectTransform() : nullptr;
    if (!picture || !uiParent) return;
    const Screen& screen = bgLoading->gameObject()->engine().screen();
    const float ratio = static_cast<float>(screen.height()) / static_cast<float>(screen.width());
    // Between 1.9 and 2.05, as at 1440/720 = 2, the picture keeps its layout.
    const double r = ratio;
    if (r < 1.9) {
        picture->setAnchorMin(Vector2(0.0f, 0.5f));
        picture->setAnchorMax(Vector2(1.0f, 0.5f));
        // At 1280/720, about 1.78, the width follows the anchors and the height is twice the
        // root's width: 1440 for 720.
        picture->setSizeDelta(Vector2(0.0f, 2.0f * uiParent->sizeDelta().x));
    } else if (r > 2.05) {
        picture->setAnchorMin(Vector2(0.5f, 0.0f));
        picture->setAnchorMax(Vector2(0.5f, 1.0f));
        // At 2400/1080, about 2.22, the height follows the anchors and the width is half the
        // root's height: 800 for 1600.
        picture->setSizeDelta(Vector2(0.5f * uiParent->sizeDelta().y, 0.0f));
    }
}

}  // namespace qelt
