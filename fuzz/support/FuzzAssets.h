#pragma once

#include <string_view>

#include "engine/assets/Bytes.h"

namespace qelt {

class AssetBundle;

// Bundles built from fuzz input, so that mutations land in the assets instead of failing the zip
// checksums, and one walk that decodes every asset the way the client uses it.
//
// A bundle description is a list of records separated by RecordSeparator; each record is one kind
// byte and the asset's data: 't' text, 'p' picture (PNG or JPEG), 'f' font file, 'j' scene-object
// template. Assets are named "a0", "a1", ... in record order, so templates can refer to them.
class FuzzAssets {
public:
    static constexpr std::string_view RecordSeparator = "\n#asset#\n";

    static Bytes buildBundle(std::string_view description);
    // Takes every asset, lays out each text with each font, instantiates each template and destroys
    // what it made, then unloads the bundle with its objects.
    static void exercise(AssetBundle& bundle);
};

}  // namespace qelt
