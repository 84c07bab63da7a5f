/*
 * Keeps a list of transform paths, each switched on or off, and decides from it whether a given
 * path is let through. An entry also speaks for everything below it, unless a longer entry lies
 * closer to the path asked about. Entries are unique by path and keep the order they were added
 * in.
 */
#include "engine/anim/AvatarMask.h"

#include <stdexcept>

#include "engine/core/reflect/Registry.h"

namespace qelt {

// A path already listed only has its flag changed, so its index stays the same.
void AvatarMask::addTransformPath(std::string path, bool active) {
    for (Entry& e : paths_)
        if (e.path == path) {
            e.active = active;
            return;
        }
    paths_.push_back(Entry{std::move(path), active});
}

// Later entries move down by one, so indices read earlier may no longer fit.
void AvatarMask::removeTransformPath(std::string_view path) {
    std::erase_if(paths_, [&](const Entry& e) { return e.path == path; });
}

const std::string& AvatarMask::getTransformPath(int index) const {
    if (index < 0 || index >= transformCount())
        throw std::out_of_range("AvatarMask: transform index out of range");
    return paths_[index].path;
}

bool AvatarMask::getTransformActive(int index) const {
    // Called only for its range check, which throws before the entry is touched.
    getTransformPath(index);
    return paths_[index].active;
}

void AvatarMask::setTransformActive(int index, bool active) {
    getTransformPath(index);
    paths_[index].active = active;
}

bool AvatarMask::allows(std::string_view path) const {
    // An empty mask lets everything through, but once it has entries, a path that none of them
    // covers is refused.
    if (paths_.empty()) return true;
    // The nearest listed ancestor (or the path itself) decides.
    std::size_t best = 0;
    bool found = false, active = false;
    for (const Entry& e : paths_) {
        const std::string_view p = e.path;
        // The '/' test keeps matches to whole names: "Hips" covers "Hips/Spine" but not "Hips2".
        // An empty entry covers every path.
        const bool covers = p.empty() || path == p ||
                            (path.size() > p.size() && path.starts_with(p) && path[p.size()] == '/');
        // The longest covering entry wins, whatever the list order: with "Hips" on and
        // "Hips/Spine" off, "Hips/Spine/Neck" is refused and "Hips/Leg" allowed.
        if (covers && (!found || p.size() >= best)) {
            best = p.size();
            found = true;
            active = e.active;
        }
    }
    return found && active;
}

QELT_REFLECT(AvatarMask) {
    cls.base<Asset>();
    cls.constructor([] { return std::make_shared<AvatarMask>(); });
    cls.method("AddTransformPath", [](AvatarMask& m, const std::string& path) { m.addTransformPath(path); });
    cls.method("AddTransformPath",
               [](AvatarMask& m, const std::string& path, bool active) { m.addTransformPath(path, active); });
    cls.method("RemoveTransformPath",
               [](AvatarMask& m, const std::string& path) { m.removeTransformPath(path); });
    cls.property("transformCount", &AvatarMask::transformCount);
    cls.method("GetTransformPath", &AvatarMask::getTransformPath);
    cls.method("GetTransformActive", &AvatarMask::getTransformActive);
    cls.method("SetTransformActive", &AvatarMask::setTransformActive);
}

}  // namespace qelt
