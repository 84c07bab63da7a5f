#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Routine.h"

namespace qelt {

class Asset;
class Sprite;

// The authoring tool's picture loader. A player build has no authoring assets, so with no loader
// bound every request is answered at once with nothing; an authoring run binds it to the local
// files (BindFolder) or to a loader of its own.
class EditorAssetLoader {
public:
    using Answer = std::vector<std::shared_ptr<Asset>>;
    using Loader = std::function<Answer(const std::string& path)>;

    static inline Loader loader;

    // Answers a path from the files under `root`: the bundle "<path>.ab" (all its assets), a folder
    // "<path>" of PNG pictures, or the picture "<path>.png"; pictures are textures named after their
    // file. A path that leaves the root answers nothing.
    static void BindFolder(const std::string& root);
    static void Unbind();
    static bool IsBound() { return static_cast<bool>(loader); }

    // The loader's answer now; empty when nothing is bound or nothing is found.
    static Answer Load(const std::string& path);
    // A resumable routine whose first step hands the answer for `path` to `done`.
    static Routine Request(std::string path, std::function<void(Answer)> done);
    // The sprite named `name` in an atlas answer; a plain picture of that name counts as a sprite over
    // the whole picture (the file form of an atlas). Null when there is none.
    static std::shared_ptr<Sprite> FindSprite(const Answer& answer, const std::string& name);
};

}  // namespace qelt
