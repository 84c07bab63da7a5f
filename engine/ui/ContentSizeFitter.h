#pragma once

#include "engine/core/Behaviour.h"

namespace qelt {

class RectTransform;

// Sizes its own rectangle to what its content asks for (its layout group's children, its text),
// per axis; a layout group beside it lays the children out in the fitted size. It fits once a
// frame before drawing after something changed, through the layout rebuilder.
class ContentSizeFitter final : public Behaviour {
    QELT_OBJECT(ContentSizeFitter)
public:
    enum class FitMode : int { Unconstrained = 0, MinSize = 1, PreferredSize = 2 };

    ContentSizeFitter() = default;

    FitMode horizontalFit() const noexcept { return fit_[0]; }
    void setHorizontalFit(FitMode mode) {
        fit_[0] = mode;
        setDirty();
    }
    FitMode verticalFit() const noexcept { return fit_[1]; }
    void setVerticalFit(FitMode mode) {
        fit_[1] = mode;
        setDirty();
    }

    // Sets the fitted size now (the size only; the children stay where they are).
    void fitNow();

protected:
    void onEnable() override { setDirty(); }
    void onRectTransformDimensionsChange() override { setDirty(); }

private:
    // Queues the fit with the layout rebuilder (content changes queue it through their element).
    void setDirty();

    FitMode fit_[2] = {FitMode::Unconstrained, FitMode::Unconstrained};
};

}  // namespace qelt
