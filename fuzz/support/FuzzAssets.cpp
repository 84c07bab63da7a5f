/*
 * Builds asset bundles from a short text description and drives what a loaded bundle holds through
 * decoding, text layout and instantiation. The description is cut into records; a record's first
 * character picks the asset kind and the rest becomes its content. A loaded bundle is read by name
 * and then as a whole, and its fonts lay out a sample text plus the bundle's own text assets. The
 * bundle is unloaded at the end, so callers must be done with it.
 */
#include "fuzz/support/FuzzAssets.h"

#include <memory>
#include <string>
#include <vector>

#include "engine/assets/Font.h"
#include "engine/assets/GameObjectTemplate.h"
#include "engine/assets/TextAsset.h"
#include "engine/assets/Texture2D.h"
#include "engine/core/GameObject.h"
#include "engine/core/Object.h"
#include "engine/io/AssetBundle.h"
#include "engine/io/AssetBundleWriter.h"
#include "engine/ui/FontFace.h"
#include "engine/ui/TextGenerator.h"
#include "fuzz/support/FuzzHost.h"

namespace qelt {

Bytes FuzzAssets::buildBundle(std::string_view description) {
    AssetBundleWriter writer;
    std::size_t index = 0;
    while (true) {
        std::size_t cut = description.find(RecordSeparator);
        std::string_view record = description.substr(0, cut);
        // Empty records are skipped without using up an index, which also keeps front() and
        // substr(1) valid: records "pX", "" and "jY" give picture a0 and template a1.
        if (!record.empty()) {
            std::string name = "a" + std::to_string(index++);
            Bytes data = toBytes(record.substr(1));
            switch (record.front()) {
                case 'p':
                    writer.addPicture(name, std::move(data));
                    break;
                case 'f':
                    writer.addFont(name, std::move(data));
                    break;
                case 'j':
                    writer.addTemplate(name, toText(data));
                    break;
                default:
                    writer.addBytes(name, std::move(data));
                    break;
            }
        }
        if (cut == std::string_view::npos) break;
        description.remove_prefix(cut + RecordSeparator.size());
    }
    return writer.writeToMemory();
}

void FuzzAssets::exercise(AssetBundle& bundle) {
    // The static initializer sets up the shared host once, before the first asset loads.
    static const bool registered = [] {
        FuzzHost::instance();
        return true;
    }();
    (void)registered;

    for (const std::string& name : bundle.assetNames()) bundle.loadAsset(name);
    std::vector<std::shared_ptr<Asset>> assets = bundle.loadAllAssets();

    std::vector<std::string> texts{"Loading 加载中 <b>bold</b> <color=#ff0000>red</color>"};
    // Texts are cut at 512 bytes, which bounds the layout work and may split a multibyte
    // character.
    for (const auto& asset : assets)
        if (auto text = std::dynamic_pointer_cast<TextAsset>(asset))
            texts.emplace_back(text->text().substr(0, 512));
    for (const auto& asset : assets) {
        if (auto texture = std::dynamic_pointer_cast<Texture2D>(asset)) {
            // Four bytes a pixel, so 3 by 2 needs 24; widening comes before the multiplication so
            // that large sizes do not overflow.
            FuzzHost::check(texture->pixels().size() == static_cast<std::size_t>(texture->width()) *
                                                            static_cast<std::size_t>(texture->height()) * 4);
        } else if (auto font = std::dynamic_pointer_cast<Font>(asset)) {
            std::shared_ptr<FontFace> face = FontFace::forFont(font);
            for (char32_t c : {U'A', U'g', U'中', U' ', U'\n'}) (void)face->glyph(c);
            for (const std::string& text : texts) {
                TextGenerationSettings settings;
                settings.font = font;
                settings.fontSize = 18;
                settings.generationExtents = {200.0f, 60.0f};
                // The parity of the byte length picks best fit, so an input repeats exactly.
                settings.resizeTextForBestFit = text.size() % 2 == 0;
                TextGenerator generator;
                generator.populate(text, settings);
            }
        } else if (auto prefab = std::dynamic_pointer_cast<GameObjectTemplate>(asset)) {
            // Destroyed at once, so objects do not pile up from one input to the next.
            if (GameObject* root = prefab->instantiate()) destroyImmediate(root);
        }
    }
    bundle.unload(true);
}

}  // namespace qelt
