#pragma once

#include "src/roguelike/ConfigCache.h"
#include "src/roguelike/ConfigRoguelikeEvent.h"

namespace qelt {

// The event table of the authoring project, read into one of the caches that hold it: each owner
// fetches its own columns.
class EventTable {
public:
    static constexpr const char* kPath = "/../../GameLua/Config/Excel/dt_roguelikeevent.lua";
    // id, type, map_id, Atlas, icon, moveY, Layout (events); id, map_id, Atlas, icon, moveY, Layout
    // (decorations); id, type, map_id, name (the choice lists).
    enum class Columns { Events, Decorations, Choices };

    using Cache = ConfigCache<ConfigRoguelikeEvent>;
    // Creates the cache and reads the table into it, unless it exists already.
    static void LoadOnce(Cache& cache, Columns columns);
};

}  // namespace qelt
