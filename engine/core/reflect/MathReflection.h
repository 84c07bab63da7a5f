#pragma once

namespace qelt {

// Makes sure the math value types (vectors, colour, quaternion, matrix, rect, bounds, plane, ray)
// are described in the registry; the registry calls it itself.
void registerMathTypes();

}  // namespace qelt
