#pragma once

#include <map>
#include <string>

namespace qelt {

// The launcher's static lookup maps; scripts read and write every field.
class FirstResource {
public:
    static std::string ResourceKey;
    static std::string PackageKey;
    static std::map<std::string, std::string> UpdateUrlDic;
    static std::map<std::string, std::string> ServerListDic;
    static std::map<std::string, std::string> SpcCheckDic;
    static std::map<std::string, std::string> CheckDic;
    static std::map<std::string, std::string> HotUpdateSizeDic;
    // File name -> the name under which the file is stored in the built-in asset folder.
    static std::map<std::string, std::string> FirstResReplaceDic;
};

}  // namespace qelt
