#pragma once

#include "engine/assets/Bytes.h"

#include <optional>
#include <string>

#include <zip.h>

// libzip helpers shared by the package archive and the bundles; only their .cpp files include this.
namespace qelt::zipsupport {

std::string errorText(int code);
std::string errorText(zip_error_t* error);
// Reads a whole entry, checking its CRC.
std::optional<Bytes> readEntry(zip_t* archive, zip_uint64_t index, std::string* error);

}  // namespace qelt::zipsupport
