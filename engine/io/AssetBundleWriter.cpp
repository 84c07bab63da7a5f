/*
 * Collects named assets in memory and packs them into a zip whose index lists the name, kind and
 * zip entry of each. The public add methods turn their input into bytes and pass through one
 * private add, which keeps a single item per name. writeToMemory builds the archive in a libzip
 * buffer and returns its bytes, and writeToFile puts those bytes on disk. Both are const, so the
 * same writer can be written again or extended afterwards.
 */
#include "engine/io/AssetBundleWriter.h"

#include "engine/assets/Texture2D.h"
#include "engine/io/ZipSupport.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <fstream>
#include <stdexcept>

#include <unistd.h>

namespace qelt {

void AssetBundleWriter::add(const std::string& name, AssetKind kind, Bytes data) {
    // try_emplace leaves a known name at its old position, so a replacement keeps its place in
    // bundle order: adding a, b, then a again gives the new a at 0 and b at 1.
    auto [at, added] = positions_.try_emplace(name, assets_.size());
    if (added)
        assets_.push_back(Item{name, kind, std::move(data)});
    else
        assets_[at->second] = Item{name, kind, std::move(data)};
}

void AssetBundleWriter::addText(const std::string& name, std::string_view text) {
    add(name, AssetKind::Text, toBytes(text));
}
void AssetBundleWriter::addBytes(const std::string& name, Bytes data) {
    add(name, AssetKind::Text, std::move(data));
}
void AssetBundleWriter::addPicture(const std::string& name, Bytes encodedImage) {
    add(name, AssetKind::Texture, std::move(encodedImage));
}
void AssetBundleWriter::addTexture(const std::string& name, const Texture2D& texture) {
    add(name, AssetKind::Texture, texture.encodeToPNG());
}
void AssetBundleWriter::addFont(const std::string& name, Bytes fontFile) {
    add(name, AssetKind::Font, std::move(fontFile));
}
void AssetBundleWriter::addTemplate(const std::string& name, std::string json) {
    add(name, AssetKind::Template, toBytes(json));
}
void AssetBundleWriter::addClip(const std::string& name, std::string json) {
    add(name, AssetKind::Clip, toBytes(json));
}
void AssetBundleWriter::addController(const std::string& name, std::string json) {
    add(name, AssetKind::Controller, toBytes(json));
}

Bytes AssetBundleWriter::writeToMemory() const {
    nlohmann::json list = nlohmann::json::array();
    // Entries are named by position, so the third asset becomes "assets/2" whatever characters its
    // own name holds. The loop that adds the data below must number them the same way.
    for (std::size_t i = 0; i < assets_.size(); ++i)
        list.push_back({{"name", assets_[i].name},
                        {"kind", assetKindName(assets_[i].kind)},
                        {"entry", "assets/" + std::to_string(i)}});
    std::string index = nlohmann::json{
        {"format", AssetBundle::FormatName},
        {"version", AssetBundle::FormatVersion},
        {"assets", list}}.dump();

    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
    zip_t* archive = buffer ? zip_open_from_source(buffer, ZIP_TRUNCATE, &error) : nullptr;
    if (!archive) {
        std::string text = zipsupport::errorText(&error);
        // A failed open does not take over the source, so it is freed here.
        if (buffer) zip_source_free(buffer);
        zip_error_fini(&error);
        throw std::runtime_error("cannot create bundle in memory: " + text);
    }
    zip_error_fini(&error);
    // Closing or discarding the archive drops its reference to the buffer. This extra one keeps
    // the buffer readable after zip_close, and means that each exit from here on must free it
    // once.
    zip_source_keep(buffer);

    auto addEntry = [&](const std::string& entry, const Bytes& data, bool compress) {
        // The final 0 means libzip only borrows the bytes. It reads them during zip_close, so
        // indexBytes and assets_ must stay alive and unchanged until then.
        zip_source_t* source = zip_source_buffer(archive, data.data(), data.size(), 0);
        zip_int64_t at = source ? zip_file_add(archive, entry.c_str(), source, ZIP_FL_ENC_UTF_8) : -1;
        if (at < 0) {
            // The archive owns the source only once zip_file_add has succeeded.
            if (source) zip_source_free(source);
            // The message belongs to the archive, so it is copied before the discard.
            std::string text = zip_strerror(archive);
            zip_discard(archive);
            zip_source_free(buffer);
            throw std::runtime_error("cannot add " + entry + " to bundle: " + text);
        }
        zip_set_file_compression(archive, static_cast<zip_uint64_t>(at),
                                 compress ? ZIP_CM_DEFLATE : ZIP_CM_STORE, 0);
    };
    Bytes indexBytes = toBytes(index);
    addEntry(std::string(AssetBundle::IndexEntry), indexBytes, true);
    // Textures hold encoded image files, which are already compressed, so they are stored without
    // deflating.
    for (std::size_t i = 0; i < assets_.size(); ++i)
        addEntry("assets/" + std::to_string(i), assets_[i].data, assets_[i].kind != AssetKind::Texture);

    // Compression and writing happen here. On failure the archive stays open and still has to be
    // discarded.
    if (zip_close(archive) != 0) {
        std::string text = zip_strerror(archive);
        zip_discard(archive);
        zip_source_free(buffer);
        throw std::runtime_error("cannot write bundle: " + text);
    }
    Bytes out;
    if (zip_source_open(buffer) == 0) {
        zip_source_seek(buffer, 0, SEEK_END);
        zip_int64_t size = zip_source_tell(buffer);
        zip_source_seek(buffer, 0, SEEK_SET);
        if (size > 0) {
            out.resize(static_cast<std::size_t>(size));
            // A short read empties the result, which then ends in the same exception as a failed
            // open. Even a bundle without assets has an index, so empty output always means
            // failure.
            if (zip_source_read(buffer, out.data(), out.size()) != size) out.clear();
        }
        zip_source_close(buffer);
    }
    zip_source_free(buffer);
    if (out.empty()) throw std::runtime_error("cannot read back the written bundle");
    return out;
}

bool AssetBundleWriter::writeToFile(const std::filesystem::path& path, std::string* error) const {
    Bytes data;
    try {
        data = writeToMemory();
    } catch (const std::exception& e) {
        if (error) *error = e.what();
        return false;
    }
    std::filesystem::path temp = path;
    // Staying in the target's directory lets the rename work within one file system, and the
    // process id keeps the temporaries of different processes apart.
    temp += ".tmp" + std::to_string(::getpid());
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
        // Flushing brings out late write errors before the check, which also catches a failed
        // open. The block then closes the file before it is renamed.
        out.flush();
        if (!out) {
            if (error) *error = "cannot write " + temp.string();
            std::error_code ignored;
            std::filesystem::remove(temp, ignored);
            return false;
        }
    }
    std::error_code ec;
    std::filesystem::rename(temp, path, ec);
    if (ec) {
        if (error) *error = "cannot replace " + path.string() + ": " + ec.message();
        std::filesystem::remove(temp, ec);
        return false;
    }
    return true;
}

}  // namespace qelt
