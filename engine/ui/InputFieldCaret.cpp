/*
 * Empties the caret's mesh and has the linked field refill it, so a caret whose field is unset or
 * destroyed ends up with no geometry.
 */
#include "engine/ui/InputFieldCaret.h"

#include "engine/core/reflect/Registry.h"
#include "engine/ui/InputField.h"

namespace qelt {

InputFieldCaret::InputFieldCaret() {
    setRaycastTarget(false);
}

void InputFieldCaret::onPopulateMesh(VertexHelper& helper) {
    helper.clear();
    if (InputField* f = field_.get(); f && !f->isDestroyed()) f->populateCaretMesh(helper, *this);
}

QELT_REFLECT(InputFieldCaret) {
    cls.base<MaskableGraphic>();
    cls.property("field", &InputFieldCaret::field);
}

}  // namespace qelt
