#pragma once

namespace qelt {

// Targets a command list names without holding a texture. The values are negative so that one
// integer argument tells them from shader property ids, which start at 0.
enum class BuiltinRenderTextureType { CameraTarget = -1 };

}  // namespace qelt
