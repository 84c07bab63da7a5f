#pragma once

#include "engine/core/Object.h"

#include <string>

namespace qelt {

// Base of the engine objects that resource bundles and requests produce (texts, pictures, fonts,
// templates). They are held through std::shared_ptr; destroying one frees its content and turns
// every Ref to it null, while holders of the pointer see isDestroyed().
class Asset : public Object {
    QELT_OBJECT(Asset)
public:
    // The same as destroy(asset): marks it destroyed and frees its content at once.
    void destroyAsset() noexcept;

protected:
    explicit Asset(std::string name) : Object(std::move(name)) {}
    void destroyObject(bool immediate) override;
    virtual void releaseContent() noexcept {}
};

}  // namespace qelt
