#pragma once

#include <array>
#include <set>
#include <vector>

#include "engine/core/Behaviour.h"
#include "engine/core/Object.h"
#include "engine/math/Rect.h"
#include "engine/math/Vector3.h"

namespace qelt {

class Canvas;
class RectTransform;
class Renderer;

// Lets particle and 3D effects inside masked interface panels clip themselves: the visible
// rectangle (the intersection of the masks above) goes into every renderer's material as
// "_Bound" = (world x min, x max, y min, y max), again whenever a mask moves or resizes when
// UpdateMask is set.
class EffectMaskRect final : public Behaviour {
    QELT_OBJECT(EffectMaskRect)
public:
    EffectMaskRect() = default;

    bool UpdateMask = false;

    void Init();
    void ReInit() { Init(); }
    void Recalculate(bool force);
    Rect GetRootCanvasRect(RectTransform* rectTransform) const;
    static Rect GetRectIntersect(const Rect& a, const Rect& b);

    bool calculating() const noexcept { return _calculate; }
    const Rect& lastRect() const noexcept { return _lastRect; }

protected:
    void awake() override { Init(); }
    void onEnable() override;
    void update() override;
    void lateUpdate() override { _checkSet.clear(); }

private:
    std::vector<Ref<RectTransform>> _rectTransformList;
    std::vector<Rect> _rectList;
    std::vector<Ref<Renderer>> _rendererList;
    Ref<Canvas> _rootCanvas;
    bool _calculate = false;
    Rect _lastRect{};
    bool _isInit = true;

    static inline std::array<Vector3, 4> vec3{};
    static inline std::set<const RectTransform*> _checkSet;
};

}  // namespace qelt
