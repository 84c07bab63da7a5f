#pragma once

namespace qelt {

// Makes the interface listeners creatable by name in scene-object templates (and links their
// registry descriptions into the program). Call once before instantiating such templates.
class UIListenerTypes {
public:
    static void registerAll();
};

} // namespace qelt
