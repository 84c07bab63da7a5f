#pragma once

#include "engine/assets/Asset.h"
#include "engine/assets/Bytes.h"
#include "engine/core/Object.h"

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

struct zip;

namespace qelt {

class TextAsset;
class Texture2D;
class Font;
class GameObjectTemplate;
class AnimationClip;
class AnimatorController;

// The kinds of asset a bundle holds, with their names in the bundle index.
// Clips and state machines are stored as their JSON text and decoded when taken.
enum class AssetKind { Text, Texture, Font, Template, Clip, Controller };
std::string_view assetKindName(AssetKind kind) noexcept;
std::optional<AssetKind> assetKindFromName(std::string_view name) noexcept;

// A resource bundle: named, typed assets in a zip with an "index.json" (written by AssetBundleWriter).
// Assets are decoded when first taken and the same object is returned while it lives.
// unload(false) lets go of the bundle and keeps the taken objects; unload(true) destroys them too.
class AssetBundle : public Object {
    QELT_OBJECT(AssetBundle)
public:
    static constexpr std::string_view IndexEntry = "index.json";
    static constexpr std::string_view FormatName = "qelt-bundle";
    static constexpr int FormatVersion = 1;

    // Null with `error` filled when the data is not a bundle, or is corrupt or truncated.
    static std::shared_ptr<AssetBundle> loadFromFile(const std::filesystem::path& path,
                                                     std::string* error = nullptr);
    static std::shared_ptr<AssetBundle> loadFromMemory(Bytes data, std::string* error = nullptr,
                                                       std::string name = {});

    ~AssetBundle() override;

    // Asset names in bundle order.
    std::vector<std::string> assetNames() const;
    bool contains(std::string_view name) const;
    std::optional<AssetKind> kindOf(std::string_view name) const;

    // The asset of that name (exact name first, then ignoring ASCII case); null with lastError() when
    // it is missing, its data is damaged, or the bundle is unloaded.
    std::shared_ptr<Asset> loadAsset(std::string_view name);
    // Null also when the asset is of another kind.
    template <class T>
    std::shared_ptr<T> loadAsset(std::string_view name) {
        return std::dynamic_pointer_cast<T>(loadAsset(name));
    }

    // Every asset (of kind T), in bundle order; damaged assets are left out and named in lastError().
    std::vector<std::shared_ptr<Asset>> loadAllAssets();
    template <class T>
    std::vector<std::shared_ptr<T>> loadAllAssets() {
        std::vector<std::shared_ptr<T>> out;
        for (auto& asset : loadAll(kindFilter<T>()))
            if (auto typed = std::dynamic_pointer_cast<T>(asset)) out.push_back(std::move(typed));
        return out;
    }

    void unload(bool unloadAllLoadedObjects);
    bool isUnloaded() const noexcept { return zip_ == nullptr; }
    const std::string& lastError() const noexcept { return lastError_; }

protected:
    // destroy(bundle) unloads it and keeps the taken objects.
    void destroyObject(bool immediate) override;

private:
    struct Entry {
        std::string name;
        AssetKind kind;
        std::string zipEntry;
        std::shared_ptr<Asset> loaded;
        bool loading = false;
    };

    explicit AssetBundle(std::string name);
    static std::shared_ptr<AssetBundle> openZip(zip* archive, Bytes data, std::string name,
                                                std::string* error);
    const Entry* find(std::string_view name) const;
    Entry* find(std::string_view name);
    std::shared_ptr<Asset> take(Entry& entry);
    std::shared_ptr<Asset> takeTemplate(Entry& entry, std::string json, std::string& error);
    std::shared_ptr<Asset> takeController(Entry& entry, const std::string& json, std::string& error);
    // Takes the named assets of this bundle that `entry` refers to; false with `error` on the first failure.
    bool takeDependencies(Entry& entry, const std::vector<std::string>& names,
                          std::vector<std::pair<std::string, std::shared_ptr<Asset>>>& out,
                          std::string& error);
    std::vector<std::shared_ptr<Asset>> loadAll(std::optional<AssetKind> kind);
    void close() noexcept;

    template <class T>
    static std::optional<AssetKind> kindFilter() {
        if constexpr (std::is_same_v<T, TextAsset>)
            return AssetKind::Text;
        else if constexpr (std::is_same_v<T, Texture2D>)
            return AssetKind::Texture;
        else if constexpr (std::is_same_v<T, Font>)
            return AssetKind::Font;
        else if constexpr (std::is_same_v<T, GameObjectTemplate>)
            return AssetKind::Template;
        else if constexpr (std::is_same_v<T, AnimationClip>)
            return AssetKind::Clip;
        else if constexpr (std::is_same_v<T, AnimatorController>)
            return AssetKind::Controller;
        else
            return std::nullopt;
    }

    zip* zip_ = nullptr;
    Bytes data_;  // backs the archive when loaded from memory
    std::vector<Entry> entries_;
    std::map<std::string, std::size_t, std::less<>> byName_;
    std::string lastError_;
    std::string label_;  // the name, still readable in errors after unload
};

}  // namespace qelt
