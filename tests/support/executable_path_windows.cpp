/*
 * Gets the running executable's path from Windows, growing the buffer until it fits.
 */
#include "support/executable_path.h"

#include <string>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace tovel_mira::test {

std::filesystem::path executable_path() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        // A truncated path returns the full buffer size, so only a smaller length is complete.
        if (length < path.size()) {
            path.resize(length);
            return path;
        }
        path.resize(path.size() * 2);
    }
}

}  // namespace tovel_mira::test
