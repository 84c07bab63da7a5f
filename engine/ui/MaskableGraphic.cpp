#include "engine/ui/MaskableGraphic.h"

#include "engine/core/reflect/Registry.h"

namespace qelt {

// Out of line, so that every program with a maskable element links this description.
MaskableGraphic::MaskableGraphic() = default;

QELT_REFLECT(MaskableGraphic) {
    cls.base<Graphic>();
    cls.property("maskable", &MaskableGraphic::maskable, &MaskableGraphic::setMaskable);
}

}  // namespace qelt
