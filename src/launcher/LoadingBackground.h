#pragma once

namespace qelt {

class Graphic;

// Fits the loading background to the screen's shape.
class LoadingBackground {
public:
    // Against the root of the interface the picture is under: stretched across on relatively wider
    // screens, from top to bottom on relatively taller ones. A picture outside any interface is left
    // as it is.
    static void SetLoadingBgSize(Graphic* bgLoading);
};

}  // namespace qelt
