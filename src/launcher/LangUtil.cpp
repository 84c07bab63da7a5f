/*
 * Swaps Chinese texts for dictionary entries, in interface objects and in Lua source, and swaps
 * pictures for PNG files of the same name. Init comes first: it loads the dictionary into
 * _tranlateMap and sets the two flags that HandlerPrefab tests before its text and picture passes.
 * HandlerLua tests no flag; with an empty dictionary and cache its output equals its input. Lua
 * replacements are cached in arr under the literal's raw content, while interface texts are looked
 * up afresh each time.
 */
#include "src/launcher/LangUtil.h"
#include "engine/core/Text.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <fmt/format.h>

#include "engine/assets/Texture2D.h"
#include "engine/core/GameObject.h"
#include "engine/core/reflect/Registry.h"
#include "engine/ui/Dropdown.h"
#include "engine/ui/Image.h"
#include "engine/ui/RawImage.h"
#include "engine/ui/Sprite.h"
#include "engine/ui/Text.h"
#include "src/diagnostics/Log.h"
#include "src/launcher/LauncherHost.h"

namespace qelt {

bool LangUtil::IsHandler = false;
// Only registered for scripts; HandlerLuaText does the matching by hand, so a change to the rule
// has to be made in both places.
const std::string LangUtil::replaceQuotes = R"((?<!Log\..*)(?<quotation>['"])(.*?(?<!\\))\k<quotation>)";
std::map<std::string, std::string, std::less<>> LangUtil::arr;
const std::string LangUtil::testHan = "[一-龥]";
std::map<std::string, std::string, std::less<>> LangUtil::_tranlateMap;
bool LangUtil::IsHandlerPic = false;

namespace {

using text::replaceAll;

constexpr std::string_view fullWidthComma = "，";

// Dictionary keys hold no carriage return, because fileLines splits there, so interface texts must
// lose theirs before a lookup.
std::string withoutCarriageReturns(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text)
        if (c != '\r') out += c;
    return out;
}

// Byte offset just past the leading white space (Unicode White_Space).
std::size_t whiteSpaceEnd(std::string_view text) {
    std::int32_t i = 0;
    const auto length = static_cast<std::int32_t>(text.size());
    while (i < length) {
        // U8_NEXT moves its index past the character it reads, so i follows only once that
        // character proves to be white space. Broken UTF-8 gives a negative c and ends the run.
        std::int32_t next = i;
        UChar32 c;
        U8_NEXT(text.data(), next, length, c);
        if (c < 0 || !u_isUWhiteSpace(c)) break;
        i = next;
    }
    return static_cast<std::size_t>(i);
}

// Byte offset of the trailing white space.
std::size_t whiteSpaceStart(std::string_view text) {
    std::int32_t i = static_cast<std::int32_t>(text.size());
    while (i > 0) {
        std::int32_t previous = i;
        UChar32 c;
        U8_PREV(text.data(), 0, previous, c);
        if (c < 0 || !u_isUWhiteSpace(c)) break;
        i = previous;
    }
    return static_cast<std::size_t>(i);
}

// The end is cut first and the start is searched only in what is left, so a text of nothing but
// white space gives 0 for both and an empty view.
std::string_view trim(std::string_view text) {
    std::size_t end = whiteSpaceStart(text);
    std::size_t start = whiteSpaceEnd(text.substr(0, end));
    return text.substr(start, end - start);
}

std::string_view trimEnd(std::string_view text) {
    return text.substr(0, whiteSpaceStart(text));
}

// Splits at "\r\n", "\n" and "\r", keeping empty lines.
std::vector<std::string_view> fileLines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    // A line break at the very end adds no empty line after it, and an empty text gives no lines.
    while (start < text.size()) {
        std::size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        // Steps over a CR LF pair as one break; taken singly, the pair would yield an extra empty
        // line.
        start = end + (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1);
    }
    return lines;
}

// Returns at least one field, even for an empty line, which ParseDictionary relies on when it
// calls front and back.
std::vector<std::string_view> splitTabs(std::string_view line) {
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    while (true) {
        std::size_t end = line.find('\t', start);
        if (end == std::string_view::npos) {
            fields.push_back(line.substr(start));
            return fields;
        }
        fields.push_back(line.substr(start, end - start));
        start = end + 1;
    }
}

}  // namespace

// Invalid bytes give a negative code point, which is outside the range, so they are passed over
// and the scan goes on.
bool LangUtil::HasHan(std::string_view text) {
    std::int32_t i = 0;
    const auto length = static_cast<std::int32_t>(text.size());
    while (i < length) {
        UChar32 c;
        U8_NEXT(text.data(), i, length, c);
        if (c >= 0x4E00 && c <= 0x9FA5) return true;
    }
    return false;
}

std::map<std::string, std::string, std::less<>> LangUtil::ParseDictionary(std::string_view fileText) {
    std::map<std::string, std::string, std::less<>> dictionary;
    for (std::string_view line : fileLines(fileText)) {
        std::vector<std::string_view> fields = splitTabs(line);
        std::string_view value;
        // The value is the last column, or the one before it if the line ends in a tab: key, tab,
        // value, tab splits into key, value and an empty field, and value is taken. A line without
        // a tab gets an empty value.
        if (fields.size() > 2 && fields.back().empty())
            value = fields[fields.size() - 2];
        else if (fields.size() > 1)
            value = fields.back();
        std::string key = replaceAll(fields.front(), "\\n", "\n");
        // The first entry for a key wins. A blank line has an empty key, so it is warned about as
        // well.
        if (key.empty() || dictionary.count(key) != 0) {
            Log::Warn("键名为空或重复键名: " + std::string(line));
            continue;
        }
        // White space is cut after the escapes are expanded, so line breaks written at the value's
        // end go too. The key keeps its spaces.
        dictionary.emplace(std::move(key), std::string(trimEnd(replaceAll(value, "\\n", "\n"))));
    }
    return dictionary;
}

void LangUtil::Init() {
    if (std::optional<std::string> dictionary = LauncherHost::ReadStreamingAsset(DictFile)) {
        IsHandler = true;
        _tranlateMap = ParseDictionary(*dictionary);
        // Replacements cached from an earlier dictionary would otherwise outlive it.
        arr.clear();
    }
    if (LauncherHost::StreamingAssetFolderExists(ReplacePicFolder)) IsHandlerPic = true;
}

// The result points into _tranlateMap, so it must be used before Init runs again or the entry is
// removed. Null means no entry; a found entry may still be empty.
const std::string* LangUtil::LookUpText(std::string_view text) {
    auto it = _tranlateMap.find(text);
    if (it == _tranlateMap.end()) it = _tranlateMap.find(replaceAll(text, ",", fullWidthComma));
    return it == _tranlateMap.end() ? nullptr : &it->second;
}

std::string LangUtil::MainReplace(std::string_view literal, std::string_view content) {
    // The cache is asked before HasHan, so an entry that scripts put into arr applies even to
    // content without Chinese characters. Misses are not stored.
    auto cached = arr.find(content);
    if (cached == arr.end()) {
        if (!HasHan(content)) return std::string(literal);
        // Brings the content into the dictionary's form: a backslash and n become a real line
        // break, and commas become full-width. That key is tried with its outer white space first,
        // then without.
        std::string key = replaceAll(replaceAll(content, ",", fullWidthComma), "\\n", "\n");
        auto found = _tranlateMap.find(key);
        if (found == _tranlateMap.end()) found = _tranlateMap.find(trim(key));
        if (found == _tranlateMap.end()) return std::string(literal);
        // Line breaks turn back into a backslash and n, since a raw one would break a quoted Lua
        // literal.
        cached = arr.emplace(std::string(content), replaceAll(found->second, "\n", "\\n")).first;
    }
    char quote = literal.front() == '\'' ? '\'' : '"';
    return quote + cached->second + quote;
}

// The quoted-string rule, matched by hand because it needs a look-behind of unbounded length:
// a literal opens with ' or " at a point of its line that no "Log." precedes, and closes at the
// first same quote on that line whose preceding character is not a backslash (the opening quote
// itself counts as such a character, so "" and '' are literals with empty content).
std::string LangUtil::HandlerLuaText(std::string_view luaContent) {
    std::string out;
    out.reserve(luaContent.size());
    const std::size_t n = luaContent.size();
    std::size_t copied = 0;
    std::size_t lineStart = 0;
    std::size_t logEnd = std::string_view::npos;  // end of the first "Log." of the current line
    std::size_t scanned = 0;                      // positions below this have been checked for "Log."

    // Resumes where the last search stopped and ends at the first hit. Without a hit it stops
    // three positions short of upTo, so a "Log." that begins there is still found by a later call.
    auto noteLog = [&](std::size_t upTo) {
        // Looks for "Log." ending at or before upTo, on the current line.
        for (; scanned + 4 <= upTo && logEnd == std::string_view::npos; ++scanned)
            if (luaContent.compare(scanned, 4, "Log.") == 0) logEnd = scanned + 4;
        if (scanned < lineStart) scanned = lineStart;
    };

    std::size_t p = 0;
    while (p < n) {
        char c = luaContent[p];
        if (c == '\n') {
            // Both the look-behind and the literals are limited to one line, so the line's state
            // restarts here.
            ++p;
            lineStart = p;
            scanned = p;
            logEnd = std::string_view::npos;
            continue;
        }
        if (c != '\'' && c != '"') {
            ++p;
            continue;
        }
        noteLog(p);
        // In Log.Info("x") the first quote is at 9 and logEnd is 4, so this quote and all later
        // ones on the line are left alone. Earlier literals are searched too, so a "Log." inside
        // one has the same effect.
        if (logEnd != std::string_view::npos && logEnd <= p) {
            ++p;
            continue;
        }
        std::size_t close = std::string_view::npos;
        for (std::size_t q = p + 1; q < n && luaContent[q] != '\n'; ++q) {
            if (luaContent[q] == c && luaContent[q - 1] != '\\') {
                close = q;
                break;
            }
        }
        // Only the unclosed quote itself is stepped over, so a later quote on the same line can
        // still open a literal.
        if (close == std::string_view::npos) {
            ++p;
            continue;
        }
        std::string_view literal = luaContent.substr(p, close + 1 - p);
        std::string_view content = luaContent.substr(p + 1, close - p - 1);
        // Writes out the untouched source since the last literal. In x="a" the literal starts at
        // 2, so x= goes out first, and copied then becomes 5.
        out.append(luaContent.substr(copied, p - copied));
        out += MainReplace(literal, content);
        copied = close + 1;
        p = close + 1;
    }
    out.append(luaContent.substr(copied));
    return out;
}

namespace {

void handlerText(GameObject& root) {
    for (Text* text : root.getComponentsInChildren<Text>(true)) {
        if (!LangUtil::HasHan(text->text())) continue;
        const std::string* translation = LangUtil::LookUpText(withoutCarriageReturns(text->text()));
        // An empty translation counts as none and leaves the text as it is.
        if (translation != nullptr && !translation->empty()) text->setText(*translation);
    }
    // Drop-down option texts: the exact key only, without the comma variant.
    for (Dropdown* dropdown : root.getComponentsInChildren<Dropdown>(true)) {
        if (dropdown->options.empty()) continue;
        for (Dropdown::OptionData& option : dropdown->options) {
            if (!LangUtil::HasHan(option.text)) continue;
            auto it = LangUtil::_tranlateMap.find(withoutCarriageReturns(option.text));
            if (it != LangUtil::_tranlateMap.end() && !it->second.empty()) option.text = it->second;
        }
        dropdown->refreshShownValue();
    }
}

// Null when there is no such file, and the callers then keep the present picture. A sprite named
// icon is looked up as /replacePic/icon.png.
std::shared_ptr<Texture2D> replacementPicture(const std::string& name) {
    std::optional<std::string> png =
        LauncherHost::ReadStreamingAsset(std::string(LangUtil::ReplacePicFolder) + "/" + name + ".png");
    if (!png) return nullptr;
    return Texture2D::decode(toBytes(*png), name);
}

void handlerPic(GameObject& root) {
    for (Image* image : root.getComponentsInChildren<Image>(true)) {
        std::shared_ptr<Sprite> sprite = image->sprite();
        if (!sprite) continue;
        std::string spriteName = sprite->name();
        if (std::shared_ptr<Texture2D> texture = replacementPicture(spriteName)) {
            auto replaced = Sprite::create(texture, Rect(0, 0, static_cast<float>(texture->width()),
                                                         static_cast<float>(texture->height())));
            // Keeping the name lets a second pass over the same object find the same file again.
            replaced->setName(spriteName);
            image->setSprite(std::move(replaced));
            image->setNativeSize();
        }
        // Logged for each image with a sprite, replaced or not; texName is the name a replacement
        // file must have.
        LauncherHost::ConsoleLog(fmt::format("Prefab:{0} objName:{1} texName:{2}", root.name(),
                                             image->gameObject()->name(), spriteName));
    }
    for (RawImage* raw : root.getComponentsInChildren<RawImage>(true)) {
        std::shared_ptr<Texture2D> current = raw->texture();
        if (!current) continue;
        if (std::shared_ptr<Texture2D> texture = replacementPicture(current->name()))
            raw->setTexture(std::move(texture));
    }
}

}  // namespace

// Changes the object in place. Each pass depends on its own flag, so pictures can be replaced
// without a dictionary.
void LangUtil::HandlerPrefab(GameObject* gameObject) {
    if (gameObject == nullptr) return;
    if (IsHandler) handlerText(*gameObject);
    if (IsHandlerPic) handlerPic(*gameObject);
}

Bytes LangUtil::HandlerLua(std::string_view luaContent) {
    return toBytes(HandlerLuaText(luaContent));
}

// The two maps are registered by address, so scripts can alter the entries that the lookups use,
// while the two patterns are constants.
QELT_REFLECT(LangUtil) {
    cls.staticField("IsHandler", &LangUtil::IsHandler);
    cls.constant("replaceQuotes", LangUtil::replaceQuotes);
    cls.staticField("arr", &LangUtil::arr);
    cls.constant("testHan", LangUtil::testHan);
    cls.staticField("_tranlateMap", &LangUtil::_tranlateMap);
    cls.staticField("IsHandlerPic", &LangUtil::IsHandlerPic);
    cls.staticMethod("Init", &LangUtil::Init);
    cls.staticMethod("HandlerPrefab", &LangUtil::HandlerPrefab);
    cls.staticMethod("HandlerLua",
                     [](const std::string& luaContent) { return LangUtil::HandlerLua(luaContent); });
}

}  // namespace qelt
