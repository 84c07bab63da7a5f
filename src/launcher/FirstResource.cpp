/*
 * Defines the launcher's string maps and two key strings as process-wide statics and registers
 * each under its own name, so that scripts and C++ code work on the same storage.
 */
#include "src/launcher/FirstResource.h"

#include "engine/core/reflect/Registry.h"

namespace qelt {

std::string FirstResource::ResourceKey = "ResourceKey";
std::string FirstResource::PackageKey = "PackageKey";
// The maps start empty, so a lookup made before something fills them finds nothing; only the two
// strings above have starting values.
std::map<std::string, std::string> FirstResource::UpdateUrlDic;
std::map<std::string, std::string> FirstResource::ServerListDic;
std::map<std::string, std::string> FirstResource::SpcCheckDic;
std::map<std::string, std::string> FirstResource::CheckDic;
std::map<std::string, std::string> FirstResource::HotUpdateSizeDic;
std::map<std::string, std::string> FirstResource::FirstResReplaceDic;

QELT_REFLECT(FirstResource) {
    cls.staticField("ResourceKey", &FirstResource::ResourceKey);
    cls.staticField("PackageKey", &FirstResource::PackageKey);
    cls.staticField("UpdateUrlDic", &FirstResource::UpdateUrlDic);
    cls.staticField("ServerListDic", &FirstResource::ServerListDic);
    cls.staticField("SpcCheckDic", &FirstResource::SpcCheckDic);
    cls.staticField("CheckDic", &FirstResource::CheckDic);
    cls.staticField("HotUpdateSizeDic", &FirstResource::HotUpdateSizeDic);
    cls.staticField("FirstResReplaceDic", &FirstResource::FirstResReplaceDic);
}

}  // namespace qelt
