/*
 * Opens font files with FreeType and serves their glyph metrics, in ems, and their coverage
 * bitmaps. A font asset passes through forFont, which keeps one face per living asset, to
 * fromBytes, which opens it; when that fails, the approximate face takes its place. glyph and
 * rasterize first ask fallbackFor whether another face has to supply the character, and only then
 * read their own. The library lock covers making and freeing faces, the cache lock covers the
 * shared face table, and each face's own mutex covers its FreeType state and its stored glyphs.
 */
#include "engine/ui/FontFace.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <map>

#include "engine/assets/Font.h"

namespace qelt {

// Faces must be made and freed under the library's lock: FreeType is not thread-safe for that.
struct FontFace::FreeTypeLibrary {
    std::mutex mutex;
    FT_Library library = nullptr;
    FreeTypeLibrary() {
        // A failed start leaves the pointer null, and fromBytes then returns null instead of a
        // face.
        if (FT_Init_FreeType(&library) != 0) library = nullptr;
    }
    ~FreeTypeLibrary() {
        if (library) FT_Done_FreeType(library);
    }
};

namespace {

// Faces share the library, so it outlives every face, also those still cached at exit.
std::shared_ptr<FontFace::FreeTypeLibrary> library() {
    static const std::shared_ptr<FontFace::FreeTypeLibrary> lib =
        std::make_shared<FontFace::FreeTypeLibrary>();
    return lib;
}

// One mutex guards all the fields. An entry holds its font weakly, so the cache does not keep an
// asset alive, but holds the face strongly until a later forFont call sweeps it out.
struct FaceCache {
    std::mutex mutex;
    struct Entry {
        std::weak_ptr<Font> font;
        std::shared_ptr<FontFace> face;
    };
    std::map<Object::InstanceId, Entry> entries;
    std::shared_ptr<Font> defaultFont;
    std::shared_ptr<FontFace> defaultFace;
    std::shared_ptr<FontFace> fallbackFace;
};

FaceCache& cache() {
    static FaceCache c;
    return c;
}

}  // namespace

FontFace::~FontFace() {
    if (face_) {
        // The members are destroyed after this body, so the library and the font bytes still exist
        // while FreeType closes the face.
        std::lock_guard lock(library_->mutex);
        FT_Done_Face(face_);
    }
}

std::shared_ptr<FontFace> FontFace::approximate() {
    static const std::shared_ptr<FontFace> face(new FontFace());
    return face;
}

std::shared_ptr<FontFace> FontFace::fromBytes(Bytes fontFile) {
    if (fontFile.empty()) return nullptr;
    std::shared_ptr<FontFace> result(new FontFace());
    // FreeType reads a memory face in place and does not copy it, so the bytes must sit in the
    // object that owns the face before it is opened, and must not change afterwards.
    result->bytes_ = std::move(fontFile);
    {
        std::shared_ptr<FontFace::FreeTypeLibrary> lib = library();
        std::lock_guard lock(lib->mutex);
        if (!lib->library) return nullptr;
        FT_Face face = nullptr;
        if (FT_New_Memory_Face(lib->library, result->bytes_.data(),
                               static_cast<FT_Long>(result->bytes_.size()), 0, &face) != 0)
            return nullptr;
        // The handle and the library are set together, because the destructor locks through
        // library_ whenever face_ is set. On the early returns above, face_ is still null and the
        // destructor does nothing.
        result->face_ = face;
        result->library_ = std::move(lib);
    }
    FT_Face face = result->face_;
    if (face->family_name) result->family_ = face->family_name;
    // Design units become ems: an ascender of 750 with 1000 units per em gives 0.75. A face that
    // is not scalable keeps the defaults from the class.
    if (FT_IS_SCALABLE(face) && face->units_per_EM > 0) {
        const float upem = static_cast<float>(face->units_per_EM);
        result->unitsPerEm_ = upem;
        result->ascender_ = static_cast<float>(face->ascender) / upem;
        result->descender_ = static_cast<float>(face->descender) / upem;
        result->lineHeight_ = static_cast<float>(face->height) / upem;
    }
    // A font without a Unicode table, such as some symbol fonts, falls back to its first table, so
    // that lookups have one to search.
    if (FT_Select_Charmap(face, FT_ENCODING_UNICODE) != 0 && face->num_charmaps > 0)
        FT_Set_Charmap(face, face->charmaps[0]);
    return result;
}

std::shared_ptr<FontFace> FontFace::forFont(const std::shared_ptr<Font>& font) {
    // This comes before the cache lock is taken, since defaultFace locks the same mutex and it is
    // not recursive.
    if (!font || font->isDestroyed()) return defaultFace();
    FaceCache& c = cache();
    std::lock_guard lock(c.mutex);
    // Each call drops the faces of dead fonts. Freeing a face takes the library lock while the
    // cache lock is held, so code holding the library lock must not ask for the cache lock.
    for (auto it = c.entries.begin(); it != c.entries.end();) {
        if (it->second.font.expired())
            it = c.entries.erase(it);
        else
            ++it;
    }
    auto found = c.entries.find(font->instanceId());
    // The id alone is not enough: the entry must still belong to this very font object.
    if (found != c.entries.end() && found->second.font.lock() == font) return found->second.face;
    std::shared_ptr<FontFace> face = fromBytes(font->bytes());
    if (!face) face = approximate();
    c.entries[font->instanceId()] = FaceCache::Entry{font, face};
    return face;
}

std::shared_ptr<FontFace> FontFace::defaultFace() {
    FaceCache& c = cache();
    std::shared_ptr<Font> font;
    {
        // The font pointer is copied under the lock and the file is opened without it, so other
        // users of the cache do not wait for the parsing.
        std::lock_guard lock(c.mutex);
        if (c.defaultFace) return c.defaultFace;
        font = c.defaultFont;
    }
    if (!font) return approximate();
    std::shared_ptr<FontFace> face = fromBytes(font->bytes());
    if (!face) face = approximate();
    std::lock_guard lock(c.mutex);
    c.defaultFace = face;
    return face;
}

void FontFace::setDefaultFont(std::shared_ptr<Font> font) {
    FaceCache& c = cache();
    std::lock_guard lock(c.mutex);
    c.defaultFont = std::move(font);
    // The next defaultFace call builds from the new font; faces already handed out stay as they
    // were.
    c.defaultFace.reset();
}

void FontFace::setFallbackFace(std::shared_ptr<FontFace> face) {
    FaceCache& c = cache();
    std::lock_guard lock(c.mutex);
    c.fallbackFace = std::move(face);
}

std::shared_ptr<FontFace> FontFace::fallbackFace() {
    FaceCache& c = cache();
    std::lock_guard lock(c.mutex);
    return c.fallbackFace;
}

std::shared_ptr<FontFace> FontFace::fallbackFor(char32_t codePoint) const {
    if (!face_) return nullptr;
    {
        // This lock ends before the fallback's mutex is taken. Two face mutexes are not held
        // together, so two faces cannot block each other.
        std::lock_guard lock(mutex_);
        if (FT_Get_Char_Index(face_, static_cast<FT_ULong>(codePoint)) != 0) return nullptr;
    }
    auto fallback = fallbackFace();
    if (!fallback || fallback.get() == this || !fallback->face_) return nullptr;
    std::lock_guard lock(fallback->mutex_);
    return FT_Get_Char_Index(fallback->face_, static_cast<FT_ULong>(codePoint)) != 0 ? fallback : nullptr;
}

// The reference stays valid as the map grows, because unordered_map does not move its elements. A
// stored glyph is not looked up again, so a fallback set later does not change it.
const FontFace::Glyph& FontFace::glyph(char32_t codePoint) const {
    {
        std::lock_guard lock(mutex_);
        if (auto it = glyphs_.find(codePoint); it != glyphs_.end()) return it->second;
    }
    if (auto fallback = fallbackFor(codePoint)) {
        // The fallback has the character, so this call goes no deeper. It returns before our own
        // mutex is locked.
        const Glyph g = fallback->glyph(codePoint);
        std::lock_guard lock(mutex_);
        return glyphs_.emplace(codePoint, g).first->second;
    }
    std::lock_guard lock(mutex_);
    // The mutex was free since the first look, so another thread may have stored the glyph by now.
    auto it = glyphs_.find(codePoint);
    if (it != glyphs_.end()) return it->second;
    Glyph g;
    if (!face_) {
        // Control characters count as absent. With the default ascender 0.8 and descender -0.2,
        // the box is 1 em high.
        g.present = codePoint >= 0x20;
        g.advance = codePoint == U'\t' ? 2.0f : 0.5f;
        g.width = codePoint == U' ' ? 0.0f : 0.5f;
        g.height = codePoint == U' ' ? 0.0f : ascender_ - descender_;
        g.bearingY = codePoint == U' ' ? 0.0f : ascender_;
    } else {
        const FT_UInt index = FT_Get_Char_Index(face_, static_cast<FT_ULong>(codePoint));
        // Index 0 is the font's missing-glyph shape; its metrics are still read, so an unknown
        // character takes up room.
        g.present = index != 0;
        if (FT_Load_Glyph(face_, index, FT_LOAD_NO_SCALE | FT_LOAD_NO_BITMAP | FT_LOAD_NO_HINTING) == 0) {
            const FT_Glyph_Metrics& m = face_->glyph->metrics;
            g.advance = static_cast<float>(m.horiAdvance) / unitsPerEm_;
            g.bearingX = static_cast<float>(m.horiBearingX) / unitsPerEm_;
            g.bearingY = static_cast<float>(m.horiBearingY) / unitsPerEm_;
            g.width = static_cast<float>(m.width) / unitsPerEm_;
            g.height = static_cast<float>(m.height) / unitsPerEm_;
        }
    }
    return glyphs_.emplace(codePoint, g).first->second;
}

bool FontFace::rasterize(char32_t codePoint, int pixelSize, Bitmap& out) const {
    out = Bitmap{};
    if (!face_ || pixelSize <= 0 || pixelSize > 1024) return false;
    // fallbackFor locks mutex_ itself, so it has to run before the lock below.
    if (auto fallback = fallbackFor(codePoint)) return fallback->rasterize(codePoint, pixelSize, out);
    std::lock_guard lock(mutex_);
    const FT_UInt index = FT_Get_Char_Index(face_, static_cast<FT_ULong>(codePoint));
    if (index == 0 || FT_Set_Pixel_Sizes(face_, 0, static_cast<FT_UInt>(pixelSize)) != 0) return false;
    if (FT_Load_Glyph(face_, index, FT_LOAD_RENDER | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0)
        return false;
    const FT_Bitmap& bitmap = face_->glyph->bitmap;
    if (bitmap.pixel_mode != FT_PIXEL_MODE_GRAY || bitmap.width == 0 || bitmap.rows == 0) return false;
    out.width = static_cast<int>(bitmap.width);
    out.rows = static_cast<int>(bitmap.rows);
    out.coverage.resize(static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.rows));
    for (int y = 0; y < out.rows; ++y) {
        // Rows in FreeType's buffer lie pitch bytes apart, which may exceed the width, while the
        // output is packed. With width 5 and pitch 8, row 2 is read at byte 16 and written at byte
        // 10.
        const unsigned char* row = bitmap.buffer + static_cast<std::ptrdiff_t>(y) * bitmap.pitch;
        std::copy_n(row, out.width, out.coverage.begin() + static_cast<std::ptrdiff_t>(y) * out.width);
    }
    return true;
}

}  // namespace qelt
