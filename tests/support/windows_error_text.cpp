/*
 * Turns a system error code into UTF-8 message text, falling back to an "OS Error" line when the
 * lookup or the conversion fails.
 */
#include "support/windows_error_text.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace tovel_mira::test {

std::string windows_error_text(std::uint32_t code) {
    wchar_t buffer[2048];
    // Inserts such as %1 stay unexpanded, as no arguments are passed for them.
    const DWORD units = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                       nullptr, code, LANG_SYSTEM_DEFAULT, buffer, 2048, nullptr);
    // Shown signed: 0x80004005 becomes -2147467259.
    const std::string shown_code = std::to_string(static_cast<std::int32_t>(code));
    if (units == 0) {
        return "OS Error " + shown_code + " (FormatMessageW() returned error " +
               std::to_string(GetLastError()) + ")";
    }
    // This call only measures; units leaves out the terminating null, so size does too.
    const int size = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, buffer,
                                         static_cast<int>(units), nullptr, 0, nullptr, nullptr);
    if (size == 0) return "OS Error " + shown_code + " (FormatMessageW() returned invalid UTF-16)";
    std::string text(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, buffer, static_cast<int>(units), text.data(),
                        size, nullptr, nullptr);
    // For text that is all blanks, npos + 1 wraps to 0 and everything is erased.
    text.erase(text.find_last_not_of(" \t\r\n") + 1);
    return text;
}

}  // namespace tovel_mira::test
