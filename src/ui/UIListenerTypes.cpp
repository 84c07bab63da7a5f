/*
 * Registers the four listener component types with the scene-object templates in one call, which
 * makes this the place to add a further listener type.
 */
#include "src/ui/UIListenerTypes.h"

#include "engine/io/GameObjectTemplate.h"
#include "src/ui/LongPressHandler.h"
#include "src/ui/UIClickHandler.h"
#include "src/ui/UIEventListener.h"
#include "src/ui/UILifeEventListener.h"

namespace qelt {

void UIListenerTypes::registerAll() {
    GameObjectTemplate::addComponentType<UIEventListener>();
    GameObjectTemplate::addComponentType<UIClickHandler>();
    GameObjectTemplate::addComponentType<LongPressHandler>();
    GameObjectTemplate::addComponentType<UILifeEventListener>();
}

} // namespace qelt
