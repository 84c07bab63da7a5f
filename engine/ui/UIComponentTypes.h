#pragma once

namespace qelt {

// Makes the toolkit's components creatable by name in scene-object templates. Call once before
// instantiating templates that hold interface elements (it also links the toolkit's registry
// descriptions into the program).
class UIComponentTypes {
public:
    static void registerAll();
};

} // namespace qelt
