// The check data, the server version data and an out-folder "gameDefine.txt" as a content host could
// send them, through the launcher's own steps; whatever the text, the steps return and the settings
// they fill stay texts of the input.
#include "fuzz/support/FuzzHost.h"
#include "fuzz/support/FuzzLauncher.h"
#include "src/launcher/FirstResource.h"
#include "src/launcher/LauncherSettings.h"
#include "src/launcher/UpdateWork.h"

namespace {

bool inside(std::string_view input, const std::string& value) {
    return value.empty() || input.find(value) != std::string_view::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    qelt::UpdateWork& work = qelt::FuzzLauncher::instance();
    const std::string text(reinterpret_cast<const char*>(data), size);
    qelt::FirstResource::UpdateUrlDic.clear();
    qelt::FirstResource::ServerListDic.clear();
    qelt::FirstResource::CheckDic.clear();
    qelt::FirstResource::SpcCheckDic.clear();
    qelt::FirstResource::HotUpdateSizeDic.clear();
    qelt::LauncherSettings::ServerFirstVersion.clear();
    qelt::LauncherSettings::ServerVersion.clear();
    qelt::LauncherSettings::NoCheck = 0;
    qelt::LauncherSettings::IsMultLang = size % 2 == 1;

    work.InitCheck(text);
    work.SetCheckData();
    work.InitServerVersion(text);
    qelt::FuzzHost::check(inside(text, qelt::LauncherSettings::ServerFirstVersion));
    qelt::FuzzHost::check(inside(text, qelt::LauncherSettings::ServerVersion));
    work.InitLocalGameDefine(text);
    qelt::FuzzHost::silence();  // "isShowLog" in the text may have switched the console back on
    return 0;
}
