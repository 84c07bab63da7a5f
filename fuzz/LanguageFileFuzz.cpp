// The language file, the translation dictionary and the Lua literal replacement over arbitrary text.
#include <cstdlib>

#include "src/diagnostics/DiagnosticsSettings.h"
#include "src/diagnostics/Log.h"
#include "src/launcher/FirstLang.h"
#include "src/launcher/LangUtil.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    qelt::DiagnosticsSettings::IsShowLog = false;  // dictionary warnings stay off the console
    std::string_view text(reinterpret_cast<const char*>(data), size);
    qelt::FirstLang::Load(text);
    qelt::FirstLang::Clear();

    qelt::LangUtil::_tranlateMap = qelt::LangUtil::ParseDictionary(text);
    qelt::LangUtil::_tranlateMap.emplace("确定", "OK");
    qelt::LangUtil::arr.clear();
    std::string replaced = qelt::LangUtil::HandlerLuaText(text);
    // Without a dictionary entry for any literal, nothing may change.
    qelt::LangUtil::_tranlateMap.clear();
    qelt::LangUtil::arr.clear();
    if (qelt::LangUtil::HandlerLuaText(text) != text) std::abort();
    (void)replaced;
    return 0;
}
