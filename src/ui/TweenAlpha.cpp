/*
 * Steps one alpha value towards a target and writes it to a set of materials. Init gathers the
 * materials and switches their shaders, SetData sets speed and target, Update advances by the
 * frame time, and Dispose switches the shaders back without touching the alpha.
 */
#include "src/ui/TweenAlpha.h"

#include <string_view>

#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/core/reflect/Registry.h"
#include "engine/render/Material.h"
#include "engine/render/Renderer.h"
#include "engine/render/Shader.h"

namespace qelt {

namespace {
void swapShader(Material& m, std::string_view from, std::string_view to) {
    const std::shared_ptr<Shader>& s = m.shader();
    // A material shared by several renderers is listed more than once; after the first swap its
    // name no longer matches, so repeats do nothing.
    if (!s || s->name() != from) return;
    if (std::shared_ptr<Shader> next = Shader::find(to)) m.setShader(std::move(next));
}
float signOf(float v) {
    // Zero counts as positive, so a rising fade that lands exactly on the target reports
    // completion on the next Update.
    return v >= 0.0f ? 1.0f : -1.0f;
}
}  // namespace

void TweenAlpha::Init(GameObject* go) {
    if (!go) return;
    for (Renderer* r : go->getComponentsInChildren<Renderer>(false)) {
        _rendererList.emplace_back(r);
        for (const auto& m : r->sharedMaterials())
            if (m) _matList.push_back(m);
    }
    for (const auto& m : _matList) {
        swapShader(*m, "KX2/Scene/Standard", "Hidden/KX2/Scene/StandardBlend");
        swapShader(*m, "KX2/Scene/Cutout", "Hidden/KX2/Scene/CutoutBlend");
    }
}

void TweenAlpha::SetData(float speed, float alpha) {
    _speed = speed;
    _to = alpha;
}

bool TweenAlpha::Update() {
    if (_to == _current) return true;
    const float s = signOf(_to - _current);
    _current += s * _speed * static_cast<float>(Time::current().deltaTime());
    bool finished = false;
    // A changed sign means the step passed the target: 0.9 plus 2 * 0.1 is 1.1, beyond 1, and is
    // set to 1. Assigning _to exactly lets the equality test above succeed later.
    if (signOf(_to - _current) != s) {
        _current = _to;
        finished = true;
    }
    for (const auto& m : _matList) {
        Color c = m->color();
        c.a = _current;
        m->setColor(c);
    }
    return finished;
}

void TweenAlpha::Dispose() {
    for (const auto& m : _matList) {
        swapShader(*m, "Hidden/KX2/Scene/StandardBlend", "KX2/Scene/Standard");
        swapShader(*m, "Hidden/KX2/Scene/CutoutBlend", "KX2/Scene/Cutout");
    }
}

QELT_REFLECT(TweenAlpha) {
    cls.constructor<>();
    cls.method("Init", &TweenAlpha::Init);
    cls.method("SetData", &TweenAlpha::SetData);
    cls.method("Update", &TweenAlpha::Update);
    cls.method("Dispose", &TweenAlpha::Dispose);
}

}  // namespace qelt
