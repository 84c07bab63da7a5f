/*
 * Describes one step of a UI animation as plain numbers and applies it to the bound object.
 * action_type picks what is driven: 0 anchored position, 1 scale, 2 active state, 3 graphic alpha,
 * 4 canvas group alpha, 6 Euler angles. applyBegin writes the start values, applyBlend a mix for a
 * given fraction and applyEnd the end values; each does nothing if the object is gone or the type
 * has no case. Start time, duration and curve are data that none of the three reads, so the
 * fraction has to be worked out by the caller.
 */
#include "src/ui/UIAction.h"

#include <fmt/format.h>

#include "engine/core/Console.h"
#include "engine/core/GameObject.h"
#include "engine/core/RectTransform.h"
#include "engine/core/reflect/Registry.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Graphic.h"

namespace qelt {

namespace {
float lerp(float a, float b, float t) {
    // t is not clamped, so an easing value outside 0 to 1 overshoots: 10 to 20 at 1.2 gives 22.
    return a + (b - a) * t;
}

void setGraphicAlpha(GameObject* go, float alpha) {
    if (auto* g = go->getComponent<Graphic>()) {
        // The colour is read first so that only its alpha changes; an object without a Graphic is
        // left alone.
        Color c = g->color();
        c.a = alpha;
        g->setColor(c);
    }
}
void setGroupAlpha(GameObject* go, float alpha) {
    if (auto* g = go->getComponent<CanvasGroup>()) g->setAlpha(alpha);
}
}  // namespace

void UIAction::Init(int type) {
    // Arguments, bound object and curve are not reset, so a reused action carries its old ones
    // over.
    action_type = type;
    start_time = 0.0f;
    last_time = 1.0f;
}

std::shared_ptr<UIAction> UIAction::Clone() const {
    auto copy = std::make_shared<UIAction>(*this);
    copy->last_exec_time = -1.0f;
    // The copy constructor shares the curve pointer. Rebuilding the curve from its keys keeps
    // AddCurveKey on the clone from changing the original as well. The bound object stays the same
    // for both.
    if (curve) copy->curve = std::make_shared<AnimationCurve>(curve->keys());
    return copy;
}

// Valid indices are 1 to 6. Any other logs an error and returns 0, which the caller cannot tell
// from a stored 0.
float UIAction::GetFArg(int i) const {
    switch (i) {
        case 1:
            return f_arg1;
        case 2:
            return f_arg2;
        case 3:
            return f_arg3;
        case 4:
            return f_arg4;
        case 5:
            return f_arg5;
        case 6:
            return f_arg6;
        default:
            Console::current().error(fmt::format("getfarg err:{0}", i));
            return 0.0f;
    }
}

void UIAction::SetFArg(int i, float v) {
    switch (i) {
        case 1:
            f_arg1 = v;
            break;
        case 2:
            f_arg2 = v;
            break;
        case 3:
            f_arg3 = v;
            break;
        case 4:
            f_arg4 = v;
            break;
        case 5:
            f_arg5 = v;
            break;
        case 6:
            f_arg6 = v;
            break;
        default:
            Console::current().error(fmt::format("getfarg err:{0}", i));
            break;
    }
}

// String arguments are numbered 11 to 14, clear of the float arguments' 1 to 6, so an index meant
// for the other kind ends in the error branch and returns the text "err".
std::string UIAction::GetSArg(int i) const {
    switch (i) {
        case 11:
            return s_arg11;
        case 12:
            return s_arg12;
        case 13:
            return s_arg13;
        case 14:
            return s_arg14;
        default:
            Console::current().error(fmt::format("getsarg err:{0}", i));
            return "err";
    }
}

void UIAction::SetSArg(int i, const std::string& v) {
    switch (i) {
        case 11:
            s_arg11 = v;
            break;
        case 12:
            s_arg12 = v;
            break;
        case 13:
            s_arg13 = v;
            break;
        case 14:
            s_arg14 = v;
            break;
        default:
            Console::current().error(fmt::format("getfarg err:{0}", i));
            break;
    }
}

// Position, scale and angles start from arguments 1 to 3 and end at 4 to 6. The single-valued
// types use argument 1 for the start and 2 for the end, so a change to this layout must be made in
// all three apply methods.
void UIAction::applyBegin() const {
    GameObject* go = bind_obj.get();
    if (!go) return;
    switch (action_type) {
        case 0:
            // Only a RectTransform has an anchored position; for an object with another transform
            // the cast gives null and nothing moves.
            if (auto* rt = dynamic_cast<RectTransform*>(go->transform()))
                rt->setAnchoredPosition3D(Vector3(f_arg1, f_arg2, f_arg3));
            break;
        case 1:
            go->transform()->setLocalScale(Vector3(f_arg1, f_arg2, f_arg3));
            break;
        case 2:
            // The switch is stored as a float: anything above 0 activates the object, 0 and below
            // deactivate it.
            go->setActive(f_arg1 > 0);
            break;
        case 3:
            setGraphicAlpha(go, f_arg1);
            break;
        case 4:
            setGroupAlpha(go, f_arg1);
            break;
        case 6:
            go->transform()->setLocalEulerAngles(Vector3(f_arg1, f_arg2, f_arg3));
            break;
        default:
            break;
    }
}

void UIAction::applyBlend(float f) const {
    GameObject* go = bind_obj.get();
    if (!go) return;
    const Vector3 from(f_arg1, f_arg2, f_arg3);
    const Vector3 to(f_arg4, f_arg5, f_arg6);
    // From (0, 0, 0) to (100, 50, 0) at f = 0.25 this is (25, 12.5, 0). The alpha types ignore it
    // and blend arguments 1 and 2 instead.
    const Vector3 blended(lerp(from.x, to.x, f), lerp(from.y, to.y, f), lerp(from.z, to.z, f));
    // Type 2 has no case because an on/off state has nothing in between; it holds its begin state
    // until applyEnd.
    switch (action_type) {
        case 0:
            if (auto* rt = dynamic_cast<RectTransform*>(go->transform())) rt->setAnchoredPosition3D(blended);
            break;
        case 1:
            go->transform()->setLocalScale(blended);
            break;
        case 3:
            setGraphicAlpha(go, lerp(f_arg1, f_arg2, f));
            break;
        case 4:
            setGroupAlpha(go, lerp(f_arg1, f_arg2, f));
            break;
        case 6:
            // Angles are mixed as plain numbers, not along the shorter arc: 350 to 10 passes
            // through 180 at the halfway point.
            go->transform()->setLocalEulerAngles(blended);
            break;
        default:
            break;
    }
}

// Writes the stored end values instead of a blend at 1, so the final state depends neither on
// float rounding nor on where a curve ends.
void UIAction::applyEnd() const {
    GameObject* go = bind_obj.get();
    if (!go) return;
    switch (action_type) {
        case 0:
            if (auto* rt = dynamic_cast<RectTransform*>(go->transform()))
                rt->setAnchoredPosition3D(Vector3(f_arg4, f_arg5, f_arg6));
            break;
        case 1:
            go->transform()->setLocalScale(Vector3(f_arg4, f_arg5, f_arg6));
            break;
        case 2:
            go->setActive(f_arg2 > 0);
            break;
        case 3:
            setGraphicAlpha(go, f_arg2);
            break;
        case 4:
            setGroupAlpha(go, f_arg2);
            break;
        case 6:
            go->transform()->setLocalEulerAngles(Vector3(f_arg4, f_arg5, f_arg6));
            break;
        default:
            break;
    }
}

QELT_REFLECT(UIAction) {
    cls.constructor<>();
    cls.property(
        "bind_obj", [](const UIAction& a) { return a.bind_obj.get(); },
        [](UIAction& a, GameObject* go) { a.bind_obj = go; });
    cls.field("start_time", &UIAction::start_time);
    cls.field("last_time", &UIAction::last_time);
    cls.field("action_type", &UIAction::action_type);
    cls.field("f_arg1", &UIAction::f_arg1);
    cls.field("f_arg2", &UIAction::f_arg2);
    cls.field("f_arg3", &UIAction::f_arg3);
    cls.field("f_arg4", &UIAction::f_arg4);
    cls.field("f_arg5", &UIAction::f_arg5);
    cls.field("f_arg6", &UIAction::f_arg6);
    cls.field("s_arg11", &UIAction::s_arg11);
    cls.field("s_arg12", &UIAction::s_arg12);
    cls.field("s_arg13", &UIAction::s_arg13);
    cls.field("s_arg14", &UIAction::s_arg14);
    cls.field("last_exec_time", &UIAction::last_exec_time);
    // The easing curve from scripts: keys appended one by one, or all removed.
    cls.method("AddCurveKey", [](UIAction& a, float time, float value) {
        // Created with the first key, so an action without easing keeps a null curve, which Clone
        // tests for.
        if (!a.curve) a.curve = std::make_shared<AnimationCurve>();
        return a.curve->addKey(time, value);
    });
    // Releases this action's hold on the curve rather than emptying it, so another holder of the
    // same curve keeps its keys.
    cls.method("ClearCurve", [](UIAction& a) { a.curve.reset(); });
    cls.method("Init", &UIAction::Init);
    cls.method("Clone", &UIAction::Clone);
    cls.method("GetFArg", &UIAction::GetFArg);
    cls.method("SetFArg", &UIAction::SetFArg);
    cls.method("GetSArg", &UIAction::GetSArg);
    cls.method("SetSArg", &UIAction::SetSArg);
}

}  // namespace qelt
