#pragma once

#include <memory>

namespace qelt {

// A shared handle on an asset that arrives as a plain reference (templates and scripts pass
// engine objects that way). An asset that keeps a weak handle on itself is shared; otherwise the
// handle does not own it, and whoever handed the reference out (a template instance's asset
// keeper, a bundle) keeps it alive.
template <class T>
std::shared_ptr<T> shareAsset(T* asset) {
    if (!asset) return nullptr;
    if constexpr (requires { asset->weak_from_this(); }) {
        if (auto owned = asset->weak_from_this().lock()) return std::static_pointer_cast<T>(owned);
    }
    return std::shared_ptr<T>(std::shared_ptr<T>(), asset);
}

}  // namespace qelt
