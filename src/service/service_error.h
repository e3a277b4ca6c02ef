#pragma once
// Why the service library's entry point could not be called.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

namespace tovel_mira::service {

// The library could not be loaded; the system's reason is not kept.
struct LibraryNotFound {};

// The library lacks the export. No code when the system reported none.
struct EntryPointNotFound {
    std::optional<std::int32_t> code;
};

// An option value holds a NUL byte, which the entry point would take for the
// end of the value.
struct ArgumentContainsNul {
    std::uint32_t index = 0;  // of the first NUL
    std::string bytes;        // the whole value, without terminator
};

using ServiceError = std::variant<LibraryNotFound, EntryPointNotFound, ArgumentContainsNul>;

// The one-line text that follows "start_service error: " in the log.
std::string log_text(const ServiceError& error);

}  // namespace tovel_mira::service
