/*
 * Reads and sets environment variables through getenv and setenv, copying each string_view into a
 * std::string first because those calls need a terminating null that a view need not have.
 */
#include <cerrno>
#include <cstdlib>
#include <string>

#include "platform/platform.h"

namespace tovel_mira::platform {

std::optional<utf::ForeignText> get_env(std::string_view name) {
    const char* value = std::getenv(std::string(name).c_str());
    if (value == nullptr) return std::nullopt;
    return utf::from_utf8_lossy(value);
}

Result<void, OsError> set_env(std::string_view name, std::string_view value) {
    if (::setenv(std::string(name).c_str(), std::string(value).c_str(), 1) != 0) {
        return fail(OsError{errno});
    }
    return {};
}

}  // namespace tovel_mira::platform
