#pragma once
// Windows only.

#include <cstdint>
#include <string>

namespace tovel_mira::test {

// The system's own text for an error code, as UTF-8 without the trailing
// line break. Asked of the system because the wording differs between
// Windows versions and Wine.
std::string windows_error_text(std::uint32_t code);

}  // namespace tovel_mira::test
