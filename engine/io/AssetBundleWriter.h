#pragma once

#include "engine/assets/Bytes.h"
#include "engine/io/AssetBundle.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace qelt {

class Texture2D;

// Builds a resource bundle that AssetBundle reads. Adding a name again replaces the earlier asset.
class AssetBundleWriter {
public:
    void addText(const std::string& name, std::string_view text);
    void addBytes(const std::string& name, Bytes data);            // a TextAsset holding raw bytes
    void addPicture(const std::string& name, Bytes encodedImage);  // PNG or JPEG file bytes, kept as they are
    void addTexture(const std::string& name, const Texture2D& texture);  // stored as PNG
    void addFont(const std::string& name, Bytes fontFile);
    void addTemplate(const std::string& name,
                     std::string json);                       // a scene-object template (GameObjectTemplate)
    void addClip(const std::string& name, std::string json);  // an AnimationClip in its JSON form
    void addController(const std::string& name,
                       std::string json);  // an AnimatorController; its clips by name

    std::size_t size() const noexcept { return assets_.size(); }
    bool empty() const noexcept { return assets_.empty(); }

    // Throws std::runtime_error only when libzip cannot build the archive (out of memory).
    Bytes writeToMemory() const;
    // Writes through a temporary file beside `path`, so a failed write never leaves half a bundle.
    bool writeToFile(const std::filesystem::path& path, std::string* error = nullptr) const;

private:
    struct Item {
        std::string name;
        AssetKind kind;
        Bytes data;
    };
    void add(const std::string& name, AssetKind kind, Bytes data);

    std::vector<Item> assets_;
    // Name -> place in assets_, so that a repeated name is found without a pass over the others.
    std::unordered_map<std::string, std::size_t> positions_;
};

}  // namespace qelt
