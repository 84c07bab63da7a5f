#pragma once

#include "engine/core/Behaviour.h"

namespace qelt {

// Marks the bloom preview object of an effect scene.
class BloomPreview : public Behaviour {
    QELT_OBJECT(BloomPreview)
};

}  // namespace qelt
