// The parameter object a PC launcher passes on the command line, read for its "language" member:
// any argument leaves a non-empty language code, stored in the settings store.
#include "engine/io/SettingsStore.h"
#include "fuzz/support/FuzzHost.h"
#include "src/launcher/LauncherHost.h"
#include "src/launcher/LauncherLanguage.h"
#include "src/launcher/LauncherSettings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    qelt::FuzzHost::instance();
    qelt::LauncherHost::CommandLine =
        std::vector<std::string>{"qelt-client", std::string(reinterpret_cast<const char*>(data), size)};
    qelt::LauncherSettings::CurrLang.clear();
    qelt::LauncherLanguage::SetPcLang();
    qelt::FuzzHost::check(!qelt::LauncherSettings::CurrLang.empty());
    qelt::FuzzHost::check(qelt::SettingsStore::current().getString(qelt::LauncherSettings::LangKey) ==
                          qelt::LauncherSettings::CurrLang);
    return 0;
}
