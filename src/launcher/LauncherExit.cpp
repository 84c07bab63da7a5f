#include "src/launcher/LauncherExit.h"

#include <filesystem>
#include <system_error>

#include <fmt/format.h>

#include "src/diagnostics/Log.h"
#include "src/launcher/LauncherHost.h"
#include "src/launcher/LauncherSettings.h"

namespace qelt {

namespace fs = std::filesystem;

void LauncherExit::ReleaseAndExit(bool isRemoveOut) {
    LauncherSettings::IsRemoveOut = isRemoveOut;
    LauncherHost::Release([isRemoveOut] { ExitApp(isRemoveOut); });
}

void LauncherExit::ExitApp(bool isRemoveOut) {
    const std::string& outDir = LauncherSettings::OutDir;
    if (isRemoveOut && !outDir.empty()) {
        std::error_code ec;
        // Without its trailing separator, so that an out folder which is a link goes as a link and
        // never takes what it points at with it.
        fs::path out = fs::path(outDir).lexically_normal();
        if (!out.has_filename()) out = out.parent_path();
        if (fs::exists(fs::symlink_status(out, ec))) {
            fs::remove_all(out, ec);
            // The process ends either way; a folder left behind is only logged.
            if (ec) Log::Error(fmt::format("ExitApp: cannot delete {0}: {1}", outDir, ec.message()));
        }
    }
    LauncherHost::Quit();
}

}  // namespace qelt
