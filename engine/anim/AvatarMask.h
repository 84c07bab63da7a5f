#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/assets/Asset.h"

namespace qelt {

// A body mask for a layer: the object paths below the animated root that the layer may move.
// A path also admits everything below it; a mask without paths admits everything.
class AvatarMask : public Asset {
    QELT_OBJECT(AvatarMask)
public:
    explicit AvatarMask(std::string name = {}) : Asset(std::move(name)) {}

    void addTransformPath(std::string path, bool active = true);
    void removeTransformPath(std::string_view path);
    int transformCount() const noexcept { return static_cast<int>(paths_.size()); }
    // Throws std::out_of_range for an index outside the list.
    const std::string& getTransformPath(int index) const;
    bool getTransformActive(int index) const;
    void setTransformActive(int index, bool active);

    bool allows(std::string_view path) const;

private:
    struct Entry {
        std::string path;
        bool active;
    };
    std::vector<Entry> paths_;
};

}  // namespace qelt
