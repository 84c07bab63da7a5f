/*
 * Joins a script error's message and traceback into the what() text and keeps both separately.
 */
#include "lua/LuaError.h"

namespace qelt::lua {

namespace {
std::string describe(const std::string& message, const std::string& traceback) {
    return traceback.empty() ? message : message + "\n" + traceback;
}
}  // namespace

// The base is initialised first, so describe reads both strings before they are moved.
LuaError::LuaError(std::string message, std::string traceback)
    : std::runtime_error(describe(message, traceback)),
      message_(std::move(message)),
      traceback_(std::move(traceback)) {}

}  // namespace qelt::lua
