#pragma once

#include "engine/core/Behaviour.h"

namespace qelt {

class RectTransform;

// What an element asks of the layout group it is in, overriding what its content asks for: the
// minimum, preferred and flexible sizes per axis (a negative value leaves that one to the
// content), or no place in the layout at all (ignoreLayout: the group neither counts nor moves it).
class LayoutElement final : public Behaviour {
    QELT_OBJECT(LayoutElement)
public:
    LayoutElement() = default;

    bool ignoreLayout() const noexcept { return ignoreLayout_; }
    void setIgnoreLayout(bool value) { change(ignoreLayout_, value); }
    float minWidth() const noexcept { return sizes_[0]; }
    void setMinWidth(float v) { change(sizes_[0], v); }
    float minHeight() const noexcept { return sizes_[1]; }
    void setMinHeight(float v) { change(sizes_[1], v); }
    float preferredWidth() const noexcept { return sizes_[2]; }
    void setPreferredWidth(float v) { change(sizes_[2], v); }
    float preferredHeight() const noexcept { return sizes_[3]; }
    void setPreferredHeight(float v) { change(sizes_[3], v); }
    float flexibleWidth() const noexcept { return sizes_[4]; }
    void setFlexibleWidth(float v) { change(sizes_[4], v); }
    float flexibleHeight() const noexcept { return sizes_[5]; }
    void setFlexibleHeight(float v) { change(sizes_[5], v); }
    int layoutPriority() const noexcept { return layoutPriority_; }
    void setLayoutPriority(int v) { change(layoutPriority_, v); }

    // The enabled element on rect's object, or null.
    static LayoutElement* on(const RectTransform* rect);
    // Whether rect stands outside its parent's layout.
    static bool ignores(const RectTransform* rect);

protected:
    void onEnable() override { setDirty(); }
    void onDisable() override { setDirty(); }

private:
    template <class T>
    void change(T& field, T value) {
        if (field == value) return;
        field = value;
        setDirty();
    }
    // Queues the layout that holds this element for the next rebuild.
    void setDirty();

    // min, preferred, flexible; width then height.
    float sizes_[6] = {-1.0f, -1.0f, -1.0f, -1.0f, -1.0f, -1.0f};
    int layoutPriority_ = 1;
    bool ignoreLayout_ = false;
};

}  // namespace qelt
