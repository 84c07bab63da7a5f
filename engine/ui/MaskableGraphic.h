#pragma once

#include "engine/ui/Graphic.h"

namespace qelt {

// An element that masks can clip (images, raw images, texts).
class MaskableGraphic : public Graphic {
    QELT_OBJECT(MaskableGraphic)
public:
    bool maskable() const noexcept { return maskable_; }
    void setMaskable(bool value) {
        maskable_ = value;
        setMaterialDirty();
    }

protected:
    MaskableGraphic();

private:
    bool maskable_ = true;
};

}  // namespace qelt
