#include <windows.h>

#include "platform/platform.h"

namespace tovel_mira::platform {

void write_debug_output(const char16_t* text) {
    // Costs one call when nobody listens; a debugger, or a viewer that
    // collects the system-wide debug output, shows the text.
    OutputDebugStringW(reinterpret_cast<LPCWSTR>(text));
}

}  // namespace tovel_mira::platform
