#pragma once

#include "engine/core/Object.h"
#include "engine/ui/MaskableGraphic.h"

namespace qelt {

class InputField;

// The caret and selection highlight of an input field: an element beside the field's text
// (drawn just before it, so the highlight lies under the glyphs) whose mesh the field fills.
// It takes no pointer rays and is made by the field when it first takes focus.
class InputFieldCaret final : public MaskableGraphic {
    QELT_OBJECT(InputFieldCaret)
public:
    InputFieldCaret();

    InputField* field() const { return field_.get(); }
    void setField(InputField* field) {
        field_ = field;
        setVerticesDirty();
    }

protected:
    void onPopulateMesh(VertexHelper& helper) override;

private:
    Ref<InputField> field_;
};

}  // namespace qelt
