/*
 * Turns an asset path into a list of assets through one replaceable static loader. BindFolder
 * installs a loader that searches a local root, Load calls whatever is installed, and Request
 * delivers the same answer through a callback. FindSprite then picks one picture by name out of
 * such an answer.
 */
#include "src/roguelike/EditorAssetLoader.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "engine/assets/Texture2D.h"
#include "engine/core/Console.h"
#include "engine/core/reflect/Registry.h"
#include "engine/io/AssetBundle.h"
#include "engine/ui/Sprite.h"

namespace qelt {

namespace fs = std::filesystem;

namespace {

std::shared_ptr<Asset> textureFromFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    const Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The texture name is the file name without its extension, so "ui/icon.png" becomes "icon",
    // the name FindSprite compares with.
    return Texture2D::decode(bytes, file.stem().string());
}

// The test is on the path text alone: "a/../b" is refused though it would end inside the root,
// while "a..b" passes.
bool staysInside(const std::string& path) {
    const fs::path p(path);
    if (p.is_absolute()) return false;
    return std::none_of(p.begin(), p.end(), [](const fs::path& part) { return part == ".."; });
}

EditorAssetLoader::Answer loadUnder(const fs::path& root, const std::string& path) {
    EditorAssetLoader::Answer answer;
    if (path.empty() || !staysInside(path)) return answer;
    std::error_code ec;
    const fs::path base = root / path;
    // The bundle is tried first, then the folder, then the single picture, and the first that
    // exists decides. A bundle that fails to load is logged and does not fall through. The suffix
    // is appended, so "v1.2" gives "v1.2.ab".
    if (const fs::path bundlePath = fs::path(base.string() + ".ab"); fs::is_regular_file(bundlePath, ec)) {
        std::string error;
        if (auto bundle = AssetBundle::loadFromFile(bundlePath, &error)) {
            for (auto& asset : bundle->loadAllAssets()) answer.push_back(std::move(asset));
            bundle->unload(false);
        } else {
            Console::current().error("editor asset " + path + ": " + error);
        }
    } else if (fs::is_directory(base, ec)) {
        std::vector<fs::path> files;
        for (const auto& entry : fs::directory_iterator(base, ec))
            if (entry.is_regular_file() && entry.path().extension() == ".png") files.push_back(entry.path());
        // Directory iteration has no specified order, so sorting keeps the answer stable between
        // runs.
        std::sort(files.begin(), files.end());
        for (const auto& file : files)
            if (auto texture = textureFromFile(file)) answer.push_back(std::move(texture));
    } else if (const fs::path picture = fs::path(base.string() + ".png"); fs::is_regular_file(picture, ec)) {
        if (auto texture = textureFromFile(picture)) answer.push_back(std::move(texture));
    }
    return answer;
}

}  // namespace

void EditorAssetLoader::BindFolder(const std::string& root) {
    loader = [root = fs::path(root)](const std::string& path) { return loadUnder(root, path); };
}

void EditorAssetLoader::Unbind() {
    loader = nullptr;
}

EditorAssetLoader::Answer EditorAssetLoader::Load(const std::string& path) {
    return loader ? loader(path) : Answer{};
}

// Both parameters are taken by value because the coroutine frame must own them until the routine
// is resumed.
Routine EditorAssetLoader::Request(std::string path, std::function<void(Answer)> done) {
    Answer answer = Load(path);
    if (done) done(std::move(answer));
    co_return;
}

// The first asset with the name decides; if it is neither sprite nor texture, the search ends with
// null.
std::shared_ptr<Sprite> EditorAssetLoader::FindSprite(const Answer& answer, const std::string& name) {
    for (const auto& asset : answer) {
        if (!asset || asset->name() != name) continue;
        if (auto sprite = std::dynamic_pointer_cast<Sprite>(asset)) return sprite;
        if (auto texture = std::dynamic_pointer_cast<Texture2D>(asset)) return Sprite::fromTexture(texture);
        return nullptr;
    }
    return nullptr;
}

QELT_REFLECT(EditorAssetLoader) {
    cls.staticMethod("BindFolder", &EditorAssetLoader::BindFolder);
    cls.staticMethod("Unbind", &EditorAssetLoader::Unbind);
    cls.staticMethod("IsBound", &EditorAssetLoader::IsBound);
    cls.staticMethod("Load", &EditorAssetLoader::Load);
}

}  // namespace qelt
