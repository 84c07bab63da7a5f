/*
 * Opens a zip archive held in memory, reads its index.json into a list of entries, and turns
 * entries into assets on demand. Loading from a file only reads the bytes and hands them to the
 * memory loader. Lookups by name lead to take(), which decodes an entry once and caches the
 * result; templates and controllers call back into take() for the assets they name. The archive
 * reads from the bundle's own byte buffer, so that buffer must outlive it. Failures after opening
 * are reported through lastError_, and closing drops the archive, the entries and the cache
 * together.
 */
#include "engine/io/AssetBundle.h"

#include "engine/anim/AnimationClip.h"
#include "engine/anim/AnimatorController.h"
#include "engine/assets/Font.h"
#include "engine/assets/GameObjectTemplate.h"
#include "engine/assets/TextAsset.h"
#include "engine/assets/Texture2D.h"
#include "engine/io/ZipSupport.h"

#include <nlohmann/json.hpp>

#include <fstream>
#include <iterator>

namespace qelt {

namespace {

// Callers may pass a null error pointer when they don't want the reason; the text is then dropped.
void setError(std::string* error, std::string text) {
    if (error) *error = std::move(text);
}

// Folds ASCII letters only, 'A' (65) becoming 97; other bytes must match exactly, so accented
// letters in UTF-8 stay case-sensitive.
bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

}  // namespace

// These strings are what the index stores in "kind", so changing one makes existing bundles lose
// their assets of that kind.
std::string_view assetKindName(AssetKind kind) noexcept {
    switch (kind) {
        case AssetKind::Text:
            return "text";
        case AssetKind::Texture:
            return "texture";
        case AssetKind::Font:
            return "font";
        case AssetKind::Template:
            return "template";
        case AssetKind::Clip:
            return "clip";
        case AssetKind::Controller:
            return "controller";
    }
    return "text";
}

std::optional<AssetKind> assetKindFromName(std::string_view name) noexcept {
    // A new kind has to be added to this list as well as to assetKindName(), or loadFromMemory()
    // will skip its records as unknown.
    for (AssetKind kind : {AssetKind::Text, AssetKind::Texture, AssetKind::Font, AssetKind::Template,
                           AssetKind::Clip, AssetKind::Controller})
        if (assetKindName(kind) == name) return kind;
    return std::nullopt;
}

// The base is initialised before label_, so it reads the name before the move empties it.
AssetBundle::AssetBundle(std::string name) : Object(name), label_(std::move(name)) {}

AssetBundle::~AssetBundle() {
    close();
}

std::shared_ptr<AssetBundle> AssetBundle::loadFromFile(const std::filesystem::path& path,
                                                       std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        setError(error, "cannot open bundle " + path.string());
        return nullptr;
    }
    Bytes data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        setError(error, "cannot read bundle " + path.string());
        return nullptr;
    }
    // Collected locally so that the path can be put in front of the reason.
    std::string bundleError;
    auto bundle = loadFromMemory(std::move(data), &bundleError, path.filename().string());
    if (!bundle) setError(error, path.string() + ": " + bundleError);
    return bundle;
}

std::shared_ptr<AssetBundle> AssetBundle::loadFromMemory(Bytes data, std::string* error, std::string name) {
    std::shared_ptr<AssetBundle> bundle(new AssetBundle(std::move(name)));
    // The bytes move into the bundle before libzip sees them, because the source made below refers
    // to the buffer without copying or owning it (the 0 argument).
    bundle->data_ = std::move(data);
    zip_error_t zipError;
    zip_error_init(&zipError);
    zip_source_t* source = zip_source_buffer_create(bundle->data_.data(), bundle->data_.size(), 0, &zipError);
    zip_t* archive = source ? zip_open_from_source(source, ZIP_RDONLY, &zipError) : nullptr;
    if (!archive) {
        setError(error, "not a bundle (" + zipsupport::errorText(&zipError) + ")");
        // libzip takes over the source only when the open succeeds, so after a failed open it must
        // be freed here.
        if (source) zip_source_free(source);
        zip_error_fini(&zipError);
        return nullptr;
    }
    zip_error_fini(&zipError);
    // From here on the bundle owns the archive, and each early return closes it through the
    // destructor.
    bundle->zip_ = archive;

    std::string indexError;
    zip_int64_t indexAt = zip_name_locate(archive, std::string(IndexEntry).c_str(), 0);
    auto index = indexAt < 0
                     ? std::nullopt
                     : zipsupport::readEntry(archive, static_cast<zip_uint64_t>(indexAt), &indexError);
    if (!index) {
        setError(error, indexAt < 0 ? "not a bundle (no index.json)" : "damaged bundle index: " + indexError);
        return nullptr;
    }
    // With exceptions turned off, malformed text yields a discarded value, which the next check
    // turns into an error.
    auto json = nlohmann::json::parse(index->begin(), index->end(), nullptr, false);
    if (json.is_discarded() || !json.is_object() || json.value("format", "") != FormatName ||
        !json.contains("assets") || !json["assets"].is_array()) {
        setError(error, "not a bundle (bad index.json)");
        return nullptr;
    }
    // A missing version also ends here: operator[] on the non-const object inserts a null, which
    // is not an integer. Versions up to FormatVersion pass.
    if (!json["version"].is_number_integer() || json["version"].get<int>() > FormatVersion) {
        setError(error, "unsupported bundle version");
        return nullptr;
    }
    for (const auto& item : json["assets"]) {
        // The contains() checks must come before each lookup, since operator[] on a const object
        // requires the key to exist.
        if (!item.is_object() || !item.contains("name") || !item["name"].is_string() ||
            !item.contains("kind") || !item["kind"].is_string() || !item.contains("entry") ||
            !item["entry"].is_string()) {
            setError(error, "damaged bundle index: bad asset record");
            return nullptr;
        }
        auto kind = assetKindFromName(item["kind"].get<std::string>());
        if (!kind) continue;  // a kind from a newer writer: this reader cannot take it
        std::string entryName = item["entry"];
        // Checks only that the data is present; reading and decoding wait until take().
        if (zip_name_locate(archive, entryName.c_str(), 0) < 0) {
            setError(error, "damaged bundle: missing data of " + item["name"].get<std::string>());
            return nullptr;
        }
        std::string assetName = item["name"];
        // The first record of a name wins. Skipping later ones keeps each stored position in step
        // with entries_: the first kept asset gets 0, the next 1.
        if (bundle->byName_.count(assetName)) continue;
        bundle->byName_.emplace(assetName, bundle->entries_.size());
        bundle->entries_.push_back(Entry{std::move(assetName), *kind, std::move(entryName), nullptr});
    }
    return bundle;
}

std::vector<std::string> AssetBundle::assetNames() const {
    std::vector<std::string> names;
    names.reserve(entries_.size());
    for (const auto& e : entries_) names.push_back(e.name);
    return names;
}

// An exact match wins; otherwise the first entry in index order that matches without regard to
// ASCII case is returned. With "Hero" and "hero" both present, "hero" finds its own entry, while
// "HERO" finds whichever is listed first.
const AssetBundle::Entry* AssetBundle::find(std::string_view name) const {
    if (auto it = byName_.find(name); it != byName_.end()) return &entries_[it->second];
    for (const auto& e : entries_)
        if (equalsIgnoringCase(e.name, name)) return &e;
    return nullptr;
}

AssetBundle::Entry* AssetBundle::find(std::string_view name) {
    // Casting const away is allowed because this overload runs on a non-const bundle, whose
    // entries are themselves non-const.
    return const_cast<Entry*>(static_cast<const AssetBundle*>(this)->find(name));
}

bool AssetBundle::contains(std::string_view name) const {
    return find(name) != nullptr;
}

std::optional<AssetKind> AssetBundle::kindOf(std::string_view name) const {
    const Entry* e = find(name);
    return e ? std::optional(e->kind) : std::nullopt;
}

// Returns null and sets lastError_ on failure. Success does not clear an earlier message, so
// lastError_ is meaningful only after a null result.
std::shared_ptr<Asset> AssetBundle::loadAsset(std::string_view name) {
    if (isUnloaded()) {
        lastError_ = "bundle " + label_ + " is unloaded";
        return nullptr;
    }
    Entry* e = find(name);
    if (!e) {
        lastError_ = "no asset " + std::string(name) + " in bundle " + label_;
        return nullptr;
    }
    return take(*e);
}

std::shared_ptr<Asset> AssetBundle::take(Entry& entry) {
    // Repeated loads share one asset, but a destroyed one is decoded again from the archive.
    if (entry.loaded && !entry.loaded->isDestroyed()) return entry.loaded;
    std::string error;
    zip_int64_t at = zip_name_locate(zip_, entry.zipEntry.c_str(), 0);
    auto bytes = at < 0 ? std::nullopt : zipsupport::readEntry(zip_, static_cast<zip_uint64_t>(at), &error);
    if (!bytes) {
        lastError_ = "damaged asset " + entry.name + ": " + error;
        return nullptr;
    }
    std::shared_ptr<Asset> asset;
    switch (entry.kind) {
        case AssetKind::Text:
            asset = std::make_shared<TextAsset>(entry.name, std::move(*bytes));
            break;
        case AssetKind::Font:
            asset = std::make_shared<Font>(entry.name, std::move(*bytes));
            break;
        case AssetKind::Texture:
            asset = Texture2D::decode(*bytes, entry.name, &error);
            break;
        case AssetKind::Template:
            asset = takeTemplate(entry, toText(*bytes), error);
            break;
        case AssetKind::Clip:
            // Named as its entry, like every asset here, so state machines find their clips by asset name.
            if ((asset = AnimationClip::fromJson(toText(*bytes), &error, entry.name)))
                asset->setName(entry.name);
            break;
        case AssetKind::Controller:
            asset = takeController(entry, toText(*bytes), error);
            break;
    }
    if (!asset) {
        lastError_ = "damaged asset " + entry.name + ": " + error;
        return nullptr;
    }
    // Cached only after success, so a failed entry is tried afresh on the next request.
    entry.loaded = asset;
    return asset;
}

std::shared_ptr<Asset> AssetBundle::takeTemplate(Entry& entry, std::string json, std::string& error) {
    auto names = GameObjectTemplate::referencedAssets(json);
    if (!names) {
        error = "template is not JSON";
        return nullptr;
    }
    // The assets a template refers to are taken with it, so its instances keep them after unload(false).
    std::vector<std::pair<std::string, std::shared_ptr<Asset>>> taken;
    if (!takeDependencies(entry, *names, taken, error)) return nullptr;
    GameObjectTemplate::Assets assets(std::make_move_iterator(taken.begin()),
                                      std::make_move_iterator(taken.end()));
    // The JSON is moved into the template last, after its references have been read from it and
    // resolved.
    return std::make_shared<GameObjectTemplate>(entry.name, std::move(json), std::move(assets));
}

std::shared_ptr<Asset> AssetBundle::takeController(Entry& entry, const std::string& json,
                                                   std::string& error) {
    // A state machine names its clips; they are clip assets of the same bundle.
    std::vector<std::pair<std::string, std::shared_ptr<Asset>>> taken;
    if (!takeDependencies(entry, AnimatorController::referencedClips(json), taken, error)) return nullptr;
    std::vector<std::shared_ptr<AnimationClip>> clips;
    for (auto& [name, asset] : taken) {
        // The lookup goes by name alone, so a state could name, say, a texture; such a controller
        // is refused.
        auto clip = std::dynamic_pointer_cast<AnimationClip>(asset);
        if (!clip) {
            error = "state clip " + name + " is not a clip";
            return nullptr;
        }
        clips.push_back(std::move(clip));
    }
    return AnimatorController::fromJson(json, clips, &error, entry.name);
}

// Loads the named assets in order and stops at the first failure. The error string must come in
// empty, since its emptiness both continues the loop and gives the result.
bool AssetBundle::takeDependencies(Entry& entry, const std::vector<std::string>& names,
                                   std::vector<std::pair<std::string, std::shared_ptr<Asset>>>& out,
                                   std::string& error) {
    // Marks the entry as in progress to catch cycles. If A refers to B and B back to A, loading A
    // reaches B, which finds A marked and fails; A then fails with "refers to damaged asset B".
    // Without the mark the two would recurse endlessly.
    entry.loading = true;
    for (const auto& name : names) {
        Entry* dependency = find(name);
        if (!dependency)
            error = "refers to missing asset " + name;
        else if (dependency->loading)
            error = "refers to itself through " + name;
        else if (auto asset = take(*dependency))
            out.emplace_back(name, std::move(asset));
        else
            error = "refers to damaged asset " + name;
        if (!error.empty()) break;
    }
    // Cleared on failure too, or a later attempt would be mistaken for a cycle.
    entry.loading = false;
    return error.empty();
}

// One bad asset does not stop the rest: the good ones are returned and the failures are joined in
// lastError_. An asset already taken as a dependency comes back from the cache as the same object.
std::vector<std::shared_ptr<Asset>> AssetBundle::loadAll(std::optional<AssetKind> kind) {
    std::vector<std::shared_ptr<Asset>> out;
    if (isUnloaded()) {
        lastError_ = "bundle " + label_ + " is unloaded";
        return out;
    }
    std::string failures;
    for (auto& e : entries_) {
        if (kind && e.kind != *kind) continue;
        if (auto asset = take(e))
            out.push_back(std::move(asset));
        else
            failures += (failures.empty() ? "" : "; ") + lastError_;
    }
    if (!failures.empty()) lastError_ = failures;
    return out;
}

std::vector<std::shared_ptr<Asset>> AssetBundle::loadAllAssets() {
    return loadAll(std::nullopt);
}

// With true, the assets loaded so far are destroyed even if others still hold them; with false,
// they live on for as long as someone holds a pointer. The loop must run before close(), which
// empties entries_. A second call finds no entries and a null archive.
void AssetBundle::unload(bool unloadAllLoadedObjects) {
    if (unloadAllLoadedObjects)
        for (auto& e : entries_)
            if (e.loaded) e.loaded->destroyAsset();
    close();
    markDestroyed();
}

// Destroying the bundle as an object leaves its loaded assets usable by their holders; the
// argument has no effect.
void AssetBundle::destroyObject(bool) {
    unload(false);
}

void AssetBundle::close() noexcept {
    // The archive goes first because it still refers to data_. Discarding suits an archive opened
    // read-only, as there is nothing to write back.
    if (zip_) zip_discard(zip_);
    zip_ = nullptr;
    entries_.clear();
    byName_.clear();
    // Swapping with an empty temporary gives the memory back at once, where clear() could keep the
    // capacity.
    Bytes().swap(data_);
}

}  // namespace qelt

#include "engine/core/reflect/Registry.h"

namespace qelt {

// The lambdas narrow the C++ signatures: names arrive as std::string instead of string_view, and
// the two loaders omit the error argument, so a registry caller sees just a null bundle on
// failure.
QELT_REFLECT(AssetBundle) {
    cls.base<Object>();
    cls.staticMethod("LoadFromFile", [](const std::string& path) { return AssetBundle::loadFromFile(path); });
    cls.staticMethod("LoadFromMemory", [](const Bytes& data) { return AssetBundle::loadFromMemory(data); });
    cls.method("LoadAsset", [](AssetBundle& b, const std::string& name) { return b.loadAsset(name); });
    cls.method("LoadAllAssets", [](AssetBundle& b) { return b.loadAllAssets(); });
    cls.method("GetAllAssetNames", &AssetBundle::assetNames);
    cls.method("Contains", [](const AssetBundle& b, const std::string& name) { return b.contains(name); });
    cls.method("Unload", &AssetBundle::unload);
    cls.property("isUnloaded", &AssetBundle::isUnloaded);
}

}  // namespace qelt
