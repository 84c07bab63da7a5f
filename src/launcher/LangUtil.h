#pragma once

#include <map>
#include <string>
#include <string_view>

#include "engine/assets/Bytes.h"

namespace qelt {

class GameObject;

// Translation by replacement: texts in the source language (Chinese) are looked up in a dictionary
// file shipped with the built-in assets and replaced, in interface templates and in Lua source.
class LangUtil {
public:
    static bool IsHandler;
    // The quoted-string rule HandlerLua applies, in the regular-expression notation it was written in.
    static const std::string replaceQuotes;
    // Lua string content -> its replacement.
    static std::map<std::string, std::string, std::less<>> arr;
    static const std::string testHan;
    static std::map<std::string, std::string, std::less<>> _tranlateMap;
    static bool IsHandlerPic;

    static constexpr std::string_view DictFile = "/dict.dict";
    static constexpr std::string_view ReplacePicFolder = "/replacePic";

    static void Init();
    static void HandlerPrefab(GameObject* gameObject);
    // Lua source with its translatable string literals replaced.
    static Bytes HandlerLua(std::string_view luaContent);
    static std::string HandlerLuaText(std::string_view luaContent);

    // The dictionary of a dictionary file's text; empty or repeated keys are skipped with a warning.
    static std::map<std::string, std::string, std::less<>> ParseDictionary(std::string_view fileText);
    // True when the text holds a character of the CJK range U+4E00..U+9FA5.
    static bool HasHan(std::string_view text);
    // The dictionary entry for an interface text: as it is, then with full-width commas.
    static const std::string* LookUpText(std::string_view text);

private:
    static std::string MainReplace(std::string_view literal, std::string_view content);
};

}  // namespace qelt
