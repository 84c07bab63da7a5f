/*
 * Builds and tears down a playable graph that runs the assigned controller asset, and passes
 * parameter reads and writes on to the state machines driving this component. The graph exists
 * only while a controller is set and the component is enabled. Parameter and state calls don't go
 * through that graph's handle: they ask the AnimationSystem for the matching nodes and work on
 * each node's runtime data, so they act on nothing when no node is found.
 */
#include "engine/anim/Animator.h"

#include <vector>

#include "engine/anim/AnimationSystem.h"
#include "engine/anim/AnimatorController.h"
#include "engine/core/reflect/Registry.h"

namespace qelt {

namespace {

// Collected afresh on each call, so no raw node pointer is kept here after its graph is destroyed.
std::vector<PlayableNode*> controllersOf(const Animator* animator) {
    std::vector<PlayableNode*> out;
    AnimationSystem::current().controllersOf(animator, out);
    return out;
}

}  // namespace

void Animator::setRuntimeAnimatorController(std::shared_ptr<AnimatorController> controller) {
    // Assigning the same asset again leaves the running graph, and so its current state,
    // untouched.
    if (controller == controller_) return;
    controller_ = std::move(controller);
    // The old graph must go first, since buildOwnGraph returns early while graph_ is valid.
    dropOwnGraph();
    if (isActiveAndEnabled()) buildOwnGraph();
}

void Animator::buildOwnGraph() {
    if (!controller_ || graph_.IsValid()) return;
    graph_ = PlayableGraph::Create(name());
    PlayableOutputHandle output = graph_.CreateAnimationOutput("Animator", this);
    output.SetSourcePlayable(graph_.CreateControllerPlayable(controller_));
    graph_.Play();
}

void Animator::dropOwnGraph() {
    if (graph_.IsValid()) graph_.Destroy();
    // Back to an empty handle, so the next enable builds a new graph.
    graph_ = {};
}

void Animator::onEnable() {
    buildOwnGraph();
}
void Animator::onDisable() {
    dropOwnGraph();
}
void Animator::onDestroy() {
    dropOwnGraph();
}

void Animator::setFloat(std::string_view name, float value) {
    for (PlayableNode* n : controllersOf(this)) {
        ControllerRuntime& rt = *n->controller;
        if (!rt.controller) continue;
        const int p = rt.controller->findParameter(name);
        if (p < 0) continue;
        // Only the missing tail is filled, so values already set survive: with 3 parameters in the
        // asset and 1 here, defaults 1 and 2 are appended. After this p is a valid index.
        if (rt.parameters.size() < rt.controller->parameters().size()) {
            // Not run yet: start from the asset's defaults.
            for (std::size_t i = rt.parameters.size(); i < rt.controller->parameters().size(); ++i)
                rt.parameters.push_back(rt.controller->parameters()[i].defaultValue);
        }
        rt.parameters[p] = value;
    }
}

// The first state machine that knows the name answers; later ones aren't asked. An unknown name
// gives 0, which getBool reads as false.
float Animator::getFloat(std::string_view name) {
    for (PlayableNode* n : controllersOf(this)) {
        const ControllerRuntime& rt = *n->controller;
        if (!rt.controller) continue;
        const int p = rt.controller->findParameter(name);
        if (p < 0) continue;
        return p < static_cast<int>(rt.parameters.size()) ? rt.parameters[p]
                                                          : rt.controller->parameters()[p].defaultValue;
    }
    return 0.0f;
}

bool Animator::play(std::string_view stateName) {
    bool found = false;
    for (PlayableNode* n : controllersOf(this)) {
        ControllerRuntime& rt = *n->controller;
        if (!rt.controller) continue;
        const int s = rt.controller->findState(stateName);
        if (s < 0) continue;
        // The asset has changed since this runtime last matched it, so parameter indices may mean
        // something else; all values restart from the defaults.
        if (rt.revision != rt.controller->revision()) {
            rt.parameters.resize(rt.controller->parameters().size());
            for (std::size_t i = 0; i < rt.controller->parameters().size(); ++i)
                rt.parameters[i] = rt.controller->parameters()[i].defaultValue;
            rt.revision = rt.controller->revision();
        }
        rt.state = s;
        rt.stateTime = rt.statePrevious = 0.0;
        rt.fromStart = true;
        // A negative next means no transition, so a cross-fade under way is dropped.
        rt.next = -1;
        found = true;
    }
    return found;
}

PlayableNode* Animator::firstController() {
    auto list = controllersOf(this);
    return list.empty() ? nullptr : list.front();
}

std::string Animator::currentStateName() {
    PlayableNode* n = firstController();
    if (!n || !n->controller->controller) return {};
    const auto& states = n->controller->controller->states();
    int s = n->controller->state;
    // A negative state means none has been entered yet, so the default is reported: state -1 with
    // default 0 names the first state. The range check below covers an index that the asset's list
    // no longer reaches.
    if (s < 0 && !states.empty()) s = n->controller->controller->defaultState();
    return s >= 0 && s < static_cast<int>(states.size()) ? states[s].name : std::string();
}

bool Animator::isInTransition() {
    PlayableNode* n = firstController();
    return n && n->controller->next >= 0;
}

QELT_REFLECT(Animator) {
    cls.base<Behaviour>();
    cls.component();
    cls.property("speed", &Animator::speed, &Animator::setSpeed);
    // Bound to the setter, so an assignment through reflection also rebuilds the graph.
    cls.property("runtimeAnimatorController", &Animator::runtimeAnimatorController,
                 &Animator::setRuntimeAnimatorController);
    cls.method("SetFloat", &Animator::setFloat);
    cls.method("GetFloat", &Animator::getFloat);
    cls.method("SetBool", &Animator::setBool);
    cls.method("GetBool", &Animator::getBool);
    cls.method("SetInteger", &Animator::setInteger);
    cls.method("GetInteger", &Animator::getInteger);
    cls.method("SetTrigger", &Animator::setTrigger);
    cls.method("ResetTrigger", &Animator::resetTrigger);
    cls.method("Play", &Animator::play);
    cls.method("GetCurrentStateName", &Animator::currentStateName);
    cls.method("IsInTransition", &Animator::isInTransition);
}

}  // namespace qelt
