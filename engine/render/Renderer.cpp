/*
 * Keeps the list of enabled renderers, gives each renderer its own material copy on request, and
 * turns visibility changes into events on the game object. onEnable() and onDisable() maintain the
 * list; after the cameras have drawn, the render pass walks a copy of it and calls
 * updateVisibility().
 */
#include "engine/render/Renderer.h"

#include <algorithm>

#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/core/reflect/Registry.h"
#include "engine/render/StaticBatch.h"

namespace qelt {

namespace {

std::vector<Renderer*>& enabledRenderers() {
    static std::vector<Renderer*> list;
    return list;
}

}  // namespace

// The list holds raw pointers, so a renderer still in it must leave before its memory goes.
Renderer::~Renderer() {
    std::erase(enabledRenderers(), this);
}

const std::vector<Renderer*>& Renderer::all() {
    return enabledRenderers();
}

void Renderer::onEnable() {
    enabledRenderers().push_back(this);
}

void Renderer::onDisable() {
    std::erase(enabledRenderers(), this);
    // The render pass no longer reaches a disabled renderer, so the invisible event is raised
    // here.
    updateVisibility(false);
}

void Renderer::setSharedMaterial(std::shared_ptr<Material> material) {
    if (materials_.empty())
        materials_.push_back(std::move(material));
    else
        materials_.front() = std::move(material);
    // The new material is shared, so the next material() call copies it again.
    ownMaterial_ = false;
}

std::shared_ptr<Material> Renderer::material() {
    if (materials_.empty() || !materials_.front()) return nullptr;
    if (!ownMaterial_) {
        materials_.front() = std::make_shared<Material>(*materials_.front());
        ownMaterial_ = true;
    }
    return materials_.front();
}

Matrix4x4 Renderer::localToWorldMatrix() const {
    return transform()->localToWorldMatrix();
}

void Renderer::updateVisibility(bool seenThisFrame) {
    if (seenThisFrame == visible_) return;
    visible_ = seenThisFrame;
    // The flag is updated, but an object being destroyed gets no events.
    if (isBeingDestroyed() || isDestroyed()) return;
    if (visible_)
        gameObject()->notifyBecameVisible();
    else
        gameObject()->notifyBecameInvisible();
}

QELT_REFLECT(Renderer) {
    cls.base<Behaviour>();
    cls.property("isVisible", &Renderer::isVisible);
    cls.property("bounds", &Renderer::bounds);
    cls.property("sortingOrder", &Renderer::sortingOrder, &Renderer::setSortingOrder);
    cls.property("sharedMaterial", &Renderer::sharedMaterial, &Renderer::setSharedMaterial);
    cls.property("material", &Renderer::material, &Renderer::setSharedMaterial);
}

}  // namespace qelt
