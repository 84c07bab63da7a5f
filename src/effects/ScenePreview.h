#pragma once

#include "engine/core/Behaviour.h"

namespace qelt {

// Marks the preview object of a scene.
class ScenePreview : public Behaviour {
    QELT_OBJECT(ScenePreview)
};

}  // namespace qelt
