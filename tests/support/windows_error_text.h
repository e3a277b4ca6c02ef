#pragma once
// Windows only.

#include <cstdint>
#include <string>

namespace tovel_mira::test {

// The text that the launcher must show for a Windows error code: the
// system's own message, asked of the same wide API in the system's
// language, as UTF-8 without the trailing line break; or, where the system
// has no message for the code (an unknown code, or a system language without
// message resources), the launcher's fallback text. Asked of the system
// because the wording differs between Windows versions, languages and Wine.
std::string windows_error_text(std::uint32_t code);

}  // namespace tovel_mira::test
