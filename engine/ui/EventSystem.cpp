/*
 * Runs pointer and selection events through one event system at a time: a shared list holds the
 * systems, its last entry is current, and the others skip their update. Each frame the current
 * system brings the canvases up to date, updates its input modules, picks the active one and lets
 * it process input. Ray casts are gathered from the enabled casters and sorted into one order of
 * hits. Selection changes send deselect before select and refuse nested calls.
 */
#include "engine/ui/EventSystem.h"

#include <algorithm>

#include "engine/core/Engine.h"
#include "engine/core/reflect/Registry.h"
#include "engine/ui/BaseInputModule.h"
#include "engine/ui/BaseRaycaster.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/ExecuteEvents.h"

namespace qelt {

namespace {
// Plain pointers, not owned: onDisable and the destructor must take a system out before it goes
// away.
std::vector<EventSystem*>& systems() {
    static std::vector<EventSystem*> list;
    return list;
}
}  // namespace

EventSystem::~EventSystem() {
    std::erase(systems(), this);
}

EventSystem* EventSystem::current() {
    auto& list = systems();
    return list.empty() ? nullptr : list.back();
}

void EventSystem::setCurrent(EventSystem* system) {
    auto& list = systems();
    // Null empties the whole list, so systems that are still enabled have no part in it until they
    // are enabled again or set as current.
    if (!system) {
        list.clear();
        return;
    }
    // Erasing first keeps each system in the list once and moves a known one to the end: with A, B
    // in the list, setting A gives B, A, and B takes over again when A is disabled.
    std::erase(list, system);
    list.push_back(system);
}

BaseInputModule* EventSystem::currentInputModule() const noexcept {
    return currentModule_.get();
}

bool EventSystem::isFocused() const {
    return gameObject()->engine().application().isFocused();
}

void EventSystem::setSelectedGameObject(GameObject* selected, const std::shared_ptr<BaseEventData>& pointer) {
    // A select or deselect handler that changes the selection itself lands here; its request is
    // logged and dropped, and the outer change goes on.
    if (selecting_) {
        if (Engine* e = Engine::currentOrNull())
            e->console().error("Attempting to select " + (selected ? selected->name() : std::string("null")) +
                               " while already selecting an object.");
        return;
    }
    selecting_ = true;
    std::shared_ptr<BaseEventData> data = pointer ? pointer : std::make_shared<BaseEventData>(this);
    try {
        if (selected != selected_.get()) {
            // The old object is still the current selection while its deselect handler runs; the
            // new one is already current when its select handler runs. Both get the same event
            // data, and selecting the object already selected sends nothing.
            if (GameObject* old = selected_.get()) ExecuteEvents::execute<IDeselectHandler>(old, data);
            selected_ = selected;
            if (selected) ExecuteEvents::execute<ISelectHandler>(selected, data);
        }
    } catch (...) {
        // Without this reset, an exception that gets out of a handler would leave every later
        // selection refused.
        selecting_ = false;
        throw;
    }
    selecting_ = false;
}

bool EventSystem::raycastComparer(const RaycastResult& a, const RaycastResult& b) {
    BaseRaycaster* ma = a.module.get();
    BaseRaycaster* mb = b.module.get();
    // Caster priorities count only when the hits come from two different, existing casters;
    // otherwise the hit's own sorting values decide.
    if (ma != mb && ma && mb) {
        if (ma->sortOrderPriority() != mb->sortOrderPriority())
            return ma->sortOrderPriority() > mb->sortOrderPriority();
        if (ma->renderOrderPriority() != mb->renderOrderPriority())
            return ma->renderOrderPriority() > mb->renderOrderPriority();
    }
    if (a.sortingLayer != b.sortingLayer) return a.sortingLayer > b.sortingLayer;
    if (a.sortingOrder != b.sortingOrder) return a.sortingOrder > b.sortingOrder;
    // Depths are comparable only under the same root ray caster. With equal layers and orders,
    // depths 7 and 4 and distances 2 and 1, the first hit wins under a shared root, but under
    // different roots the second wins because it is nearer.
    if (a.depth != b.depth && ma && mb && ma->rootRaycaster() == mb->rootRaycaster())
        return a.depth > b.depth;
    if (a.distance != b.distance) return a.distance < b.distance;
    return a.index < b.index;
}

void EventSystem::raycastAll(const std::shared_ptr<PointerEventData>& eventData,
                             std::vector<RaycastResult>& results) {
    results.clear();
    // Works on a copy, so a caster that is registered or removed during a ray cast does not
    // disturb the loop.
    const std::vector<BaseRaycaster*> casters = BaseRaycaster::raycasters();
    for (BaseRaycaster* caster : casters) {
        if (!caster || caster->isDestroyed() || !caster->isActiveAndEnabled()) continue;
        caster->raycast(eventData, results);
    }
    std::stable_sort(results.begin(), results.end(), &EventSystem::raycastComparer);
}

bool EventSystem::isPointerOverGameObject(int pointerId) const {
    BaseInputModule* module = currentModule_.get();
    return module && module->isPointerOverGameObject(pointerId);
}

// Rebuilds the candidates in component order, which is also their priority in changeEventModule.
// The current module is not changed here.
void EventSystem::updateModules() {
    modules_.clear();
    // A module that is being disabled or destroyed asks for this from its teardown step.
    for (BaseInputModule* m : getComponents<BaseInputModule>())
        if (m->enabled() && m->gameObject()->activeInHierarchy() && !m->isBeingDestroyed())
            modules_.emplace_back(m);
}

void EventSystem::onEnable() {
    setCurrent(this);
}

void EventSystem::onDisable() {
    // The module is deactivated while it is still the current one; afterwards the previous system
    // in the list, if there is one, becomes current.
    if (BaseInputModule* m = currentModule_.get()) {
        m->deactivateModule();
        currentModule_.reset();
    }
    std::erase(systems(), this);
}

// The first module in the list that is usable and wants to be active wins. If none does, the
// current one stays.
void EventSystem::changeEventModule() {
    for (const Ref<BaseInputModule>& ref : modules_) {
        BaseInputModule* m = ref.get();
        if (!m || !m->isActiveAndEnabled() || !m->isModuleSupported() || !m->shouldActivateModule()) continue;
        if (currentModule_.get() != m) {
            if (BaseInputModule* old = currentModule_.get()) old->deactivateModule();
            // Set before activation, so code run by activateModule already sees the new module as
            // current.
            currentModule_ = m;
            m->activateModule();
        }
        return;
    }
}

void EventSystem::update() {
    if (current() != this) return;
    // Hits must see this frame's screen size and canvas scale.
    Canvas::forceUpdateCanvases();
    // Iterates over a copy, since a module that is enabled or disabled during its update causes
    // modules_ to be rebuilt.
    for (const Ref<BaseInputModule>& ref : std::vector<Ref<BaseInputModule>>(modules_))
        if (BaseInputModule* m = ref.get()) m->updateModule();
    changeEventModule();
    // Happens once in the life of the system, at the first update with an active module. The
    // chance is used up even when no first object is set or something is already selected.
    if (!firstSelectionApplied_ && currentModule_) {
        firstSelectionApplied_ = true;
        if (GameObject* first = firstSelected_.get(); first && !selected_) setSelectedGameObject(first);
    }
    // Read again, because the selection handlers above may have changed the current module.
    if (BaseInputModule* m = currentModule_.get()) m->process();
}

QELT_REFLECT(EventSystem) {
    cls.base<Behaviour>();
    cls.component();
    cls.staticProperty("current", &EventSystem::current, &EventSystem::setCurrent);
    cls.property("firstSelectedGameObject", &EventSystem::firstSelectedGameObject,
                 &EventSystem::setFirstSelectedGameObject);
    cls.property("currentSelectedGameObject", &EventSystem::currentSelectedGameObject);
    cls.property("sendNavigationEvents", &EventSystem::sendNavigationEvents,
                 &EventSystem::setSendNavigationEvents);
    cls.property("pixelDragThreshold", &EventSystem::pixelDragThreshold, &EventSystem::setPixelDragThreshold);
    cls.property("currentInputModule", &EventSystem::currentInputModule);
    cls.property("alreadySelecting", &EventSystem::alreadySelecting);
    cls.property("isFocused", &EventSystem::isFocused);
    cls.method("SetSelectedGameObject",
               [](EventSystem& es, GameObject* go) { es.setSelectedGameObject(go); });
    // A method pointer carries no default arguments, so the -1 of the declaration is repeated for
    // scripts.
    cls.method("IsPointerOverGameObject", &EventSystem::isPointerOverGameObject, defaults(-1));
    cls.method("UpdateModules", &EventSystem::updateModules);
}

}  // namespace qelt
