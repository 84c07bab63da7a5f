#pragma once

#include <array>
#include <cstdint>

namespace qelt {

// What the scripts know as FirstUtil: one class in their view, registered in FirstUtil.cpp, whose
// members are the launcher's settings (LauncherSettings, and DiagnosticsSettings for those the
// diagnostics read), paths (LauncherPaths), checksums and masking (the content library's CrcText and
// Masking), file routines (FileRoutines), console and step log (LauncherLog), exit (LauncherExit) and
// language (LauncherLanguage). C++ code calls those classes directly.
class FirstUtil {
public:
    // The scripts' copy of the CRC-32 byte table, rebuilt by their MakeCRC32Table; the checksums
    // themselves run on tables of their own.
    static std::array<std::uint32_t, 256> CRC32Table;
};

}  // namespace qelt
