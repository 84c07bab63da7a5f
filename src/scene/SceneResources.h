#pragma once

#include <optional>
#include <string_view>

#include "engine/assets/Bytes.h"

namespace qelt {

// The built-in resources of the scene components, compiled into the client and found by path.
class SceneResources {
public:
    // The raw bytes of the resource at `path`; none when the client carries no such resource.
    static std::optional<Bytes> LoadBytes(std::string_view path);
};

}  // namespace qelt
