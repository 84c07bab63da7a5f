/*
 * Formats a ray as text from its origin and direction.
 */
#include "engine/math/Ray.h"

namespace qelt {

std::string Ray::toString() const {
    return "Origin: " + origin.toString() + ", Dir: " + direction.toString();
}

}  // namespace qelt
