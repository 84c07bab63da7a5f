/*
 * Registers the cell's default constructor, its coordinates and its four layer ids with reflection
 * under their C++ names.
 */
#include "src/roguelike/EventData.h"

#include "engine/core/reflect/Registry.h"

namespace qelt {

QELT_REFLECT(EventData) {
    cls.constructor<>();
    cls.field("x", &EventData::x);
    cls.field("y", &EventData::y);
    cls.field("layout3", &EventData::layout3);
    cls.field("layout4", &EventData::layout4);
    cls.field("layout5", &EventData::layout5);
    cls.field("layout6", &EventData::layout6);
}

}  // namespace qelt
