/*
 * Registers a fixed set of interface components, among them canvases, graphics, selectables and
 * event handling, with GameObjectTemplate so that templates can create them.
 */
#include "engine/ui/UIComponentTypes.h"

#include "engine/io/GameObjectTemplate.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasScaler.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/EventTrigger.h"
#include "engine/ui/GraphicRaycaster.h"
#include "engine/ui/Image.h"
#include "engine/ui/RawImage.h"
#include "engine/ui/Slider.h"
#include "engine/ui/StandaloneInputModule.h"
#include "engine/ui/Text.h"

namespace qelt {

// The class is passed as a template argument, so a further component needs its header above and a
// line of its own here. Selectable has its own entry beside Button and Slider.
void UIComponentTypes::registerAll() {
    GameObjectTemplate::addComponentType<Canvas>();
    GameObjectTemplate::addComponentType<CanvasScaler>();
    GameObjectTemplate::addComponentType<GraphicRaycaster>();
    GameObjectTemplate::addComponentType<Image>();
    GameObjectTemplate::addComponentType<RawImage>();
    GameObjectTemplate::addComponentType<Text>();
    GameObjectTemplate::addComponentType<Selectable>();
    GameObjectTemplate::addComponentType<Button>();
    GameObjectTemplate::addComponentType<Slider>();
    GameObjectTemplate::addComponentType<EventTrigger>();
    GameObjectTemplate::addComponentType<EventSystem>();
    GameObjectTemplate::addComponentType<StandaloneInputModule>();
}

} // namespace qelt
