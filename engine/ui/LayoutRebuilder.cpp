/*
 * Collects the roots of changed layouts and lays them out together in the PreRender stage of the
 * frame. markLayoutForRebuild() climbs from a changed rectangle to its root, queues that once and
 * makes sure the frame loop has a handler. rebuildAll() then takes the queue and walks each tree
 * from the top down. All of them share one static queue, whose running flag makes marks raised by
 * the layout work itself fall away.
 */
#include "engine/ui/LayoutRebuilder.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/core/FrameLoop.h"
#include "engine/core/GameObject.h"
#include "engine/core/RectTransform.h"
#include "engine/ui/ContentSizeFitter.h"
#include "engine/ui/LayoutGroup.h"

namespace qelt {

namespace {
struct Queue {
    std::vector<Ref<RectTransform>> roots;
    // Owned by the frame-step handler: it expires with the engine whose frame loop holds it.
    std::weak_ptr<int> hooked;
    // Counts roots laid out by rebuildAll() only; skipped roots and immediate rebuilds do not add
    // to it.
    std::uint64_t rebuilt = 0;
    bool running = false;
};

Queue& queue() {
    static Queue q;
    return q;
}

template <class T>
T* enabledOn(const RectTransform* rect) {
    auto* c = rect->gameObject()->getComponent<T>();
    return c && c->isActiveAndEnabled() ? c : nullptr;
}

bool controlsLayout(const RectTransform* rect) {
    return enabledOn<LayoutGroup>(rect) || enabledOn<ContentSizeFitter>(rect);
}

int depthOf(const Transform* t) {
    int d = 0;
    for (const Transform* p = t->parent(); p; p = p->parent()) ++d;
    return d;
}

bool isBelow(const Transform* t, const Transform* ancestor) {
    for (const Transform* p = t->parent(); p; p = p->parent())
        if (p == ancestor) return true;
    return false;
}

void hookFrameLoop(Queue& q) {
    // The handler holds the only lasting reference to the token, so an expired token means that no
    // frame loop has the handler and it must be added again. Without a current engine the root
    // just stays queued, and the next newly queued root tries again.
    if (!q.hooked.expired()) return;
    Engine* engine = Engine::currentOrNull();
    if (!engine) return;
    auto token = std::make_shared<int>(0);
    q.hooked = token;
    engine->frameLoop().stage(FrameStage::PreRender).add([token] { LayoutRebuilder::rebuildAll(); });
}

void layoutTree(RectTransform* rect) {
    // A group's layoutNow() runs a fitter on the same object itself, hence the else. The parent
    // comes before its children because it may set their sizes.
    if (LayoutGroup* group = enabledOn<LayoutGroup>(rect))
        group->layoutNow();
    else if (ContentSizeFitter* fitter = enabledOn<ContentSizeFitter>(rect))
        fitter->fitNow();
    for (std::size_t i = 0; i < rect->childCount(); ++i) {
        auto* child = dynamic_cast<RectTransform*>(rect->getChild(i));
        if (child && child->gameObject()->activeInHierarchy()) layoutTree(child);
    }
}
}  // namespace

void LayoutRebuilder::markLayoutForRebuild(RectTransform* rect) {
    Queue& q = queue();
    // What the rebuild itself moves is laid out by the same pass.
    if (!rect || q.running || rect->isDestroyed() || !rect->gameObject()->activeInHierarchy()) return;
    // Climbs while the parent has an enabled group: a label in a row in a list marks the list. A
    // parent without one ends the chain, even if there are groups further up.
    RectTransform* root = rect;
    for (auto* p = dynamic_cast<RectTransform*>(rect->parent()); p && enabledOn<LayoutGroup>(p);
         p = dynamic_cast<RectTransform*>(p->parent()))
        root = p;
    if (!controlsLayout(root)) {
        // An element of a group that is not itself a layout: its group lays it out.
        auto* parent = dynamic_cast<RectTransform*>(root->parent());
        // Only a size fitter can qualify here, since a parent with an enabled group would already
        // have become the root.
        if (!parent || !controlsLayout(parent)) return;
        root = parent;
    }
    if (isQueued(root)) return;
    q.roots.emplace_back(root);
    hookFrameLoop(q);
}

bool LayoutRebuilder::isQueued(const RectTransform* rect) {
    const auto& roots = queue().roots;
    return std::any_of(roots.begin(), roots.end(),
                       [rect](const Ref<RectTransform>& r) { return r.get() == rect; });
}

void LayoutRebuilder::rebuildAll() {
    Queue& q = queue();
    if (q.running || q.roots.empty()) return;
    std::vector<RectTransform*> roots;
    // A queued rectangle may have been destroyed or deactivated since it was marked.
    for (const Ref<RectTransform>& r : q.roots)
        if (RectTransform* rt = r.get(); rt && rt->gameObject()->activeInHierarchy()) roots.push_back(rt);
    q.roots.clear();
    // Shallow roots go first, so an ancestor is done before its descendants are checked: with
    // roots at depths 1 and 3 on one branch, the deeper one is skipped.
    std::stable_sort(roots.begin(), roots.end(),
                     [](RectTransform* a, RectTransform* b) { return depthOf(a) < depthOf(b); });
    q.running = true;
    // Clears the flag even if a layout throws; left set, it would block later marks and rebuilds.
    struct Reset {
        Queue& q;
        ~Reset() { q.running = false; }
    } reset{q};
    std::vector<RectTransform*> done;
    for (RectTransform* rt : roots) {
        // A root inside one already laid out this pass was laid out with it.
        if (std::any_of(done.begin(), done.end(), [rt](RectTransform* d) { return isBelow(rt, d); }))
            continue;
        layoutTree(rt);
        done.push_back(rt);
        ++q.rebuilt;
    }
}

void LayoutRebuilder::forceRebuildLayoutImmediate(RectTransform* rect) {
    if (!rect) return;
    Queue& q = queue();
    // Puts back the earlier value instead of false, so a call made from inside rebuildAll() does
    // not reopen the queue to marks.
    struct Restore {
        Queue& q;
        bool was;
        ~Restore() { q.running = was; }
    } restore{q, q.running};
    q.running = true;
    layoutTree(rect);
    // Only rect's own entry goes; a queued ancestor or descendant is still laid out by the next
    // rebuildAll().
    std::erase_if(q.roots, [rect](const Ref<RectTransform>& r) { return r.get() == rect; });
}

std::uint64_t LayoutRebuilder::rebuildCount() noexcept {
    return queue().rebuilt;
}

}  // namespace qelt
