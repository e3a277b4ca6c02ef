/*
 * Turns a system error code into text for people and into a short, fixed kind name. The text comes
 * from the system's message tables, or from ntdll's for a code that carries the NT flag; a lookup
 * that fails still yields a line with the code in it. The kind name comes from a plain switch and
 * asks the system nothing.
 */
#include <windows.h>

#include <iterator>

#include "common/white_space.h"
#include "platform/platform.h"
#include "platform/windows/system_call_seam.h"
#include "platform/windows/win32.h"

namespace tovel_mira::platform {

namespace {

// Codes with this bit are NT status values, whose texts live in ntdll.
constexpr DWORD nt_status_flag = 0x10000000;

}  // namespace

std::string system_error_text_through(FormatMessageCall format_message, std::int32_t code) {
    // Without IGNORE_INSERTS a message holding %1 would make the call look for arguments, and none
    // are passed.
    DWORD flags = FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
    DWORD message_id = static_cast<DWORD>(code);
    HMODULE source = nullptr;
    if ((message_id & nt_status_flag) != 0) {
        if (HMODULE ntdll = GetModuleHandleW(L"NTDLL.DLL")) {
            // The flag is no part of the id in ntdll's table: 0xD0000022 is looked up as
            // 0xC0000022. Should ntdll not be found, the code stays whole and only the system's
            // table is asked.
            message_id &= ~nt_status_flag;
            flags |= FORMAT_MESSAGE_FROM_HMODULE;
            source = ntdll;
        }
    }
    // Taken after the flag is cleared, and signed: 0xD0000022 shows as -1073741790.
    const std::string shown_code = std::to_string(static_cast<std::int32_t>(message_id));

    wchar_t buffer[2048];
    const DWORD length = format_message(flags, source, message_id, LANG_SYSTEM_DEFAULT, buffer,
                                        static_cast<DWORD>(std::size(buffer)), nullptr);
    if (length == 0) {
        // Read before the strings below are built, since an allocation may set the last error
        // anew. A message too long for the buffer also ends here.
        const DWORD format_error = GetLastError();
        return "OS Error " + shown_code + " (FormatMessageW() returned error " +
               std::to_string(format_error) + ")";
    }
    const auto text = from_wide(std::wstring_view(buffer, length));
    if (!text.valid)
        return "OS Error " + shown_code + " (FormatMessageW() returned invalid UTF-16)";
    // System messages end with a line break.
    return std::string(trim_white_space_end(text.text));
}

std::string system_error_text(std::int32_t code) {
    return system_error_text_through(FormatMessageW, code);
}

// The views point at string literals, so they stay valid for the life of the process. A code with
// the NT flag matches no case and is "Uncategorized".
std::string_view error_kind_name(std::int32_t code) {
    switch (static_cast<DWORD>(code)) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND: return "NotFound";
        case ERROR_ACCESS_DENIED: return "PermissionDenied";
        case ERROR_NOT_ENOUGH_MEMORY:
        case ERROR_OUTOFMEMORY: return "OutOfMemory";
        case ERROR_BROKEN_PIPE:
        case ERROR_NO_DATA: return "BrokenPipe";
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS: return "AlreadyExists";
        case ERROR_INVALID_PARAMETER: return "InvalidInput";
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL: return "StorageFull";
        case ERROR_TIMEOUT:
        case WAIT_TIMEOUT: return "TimedOut";
        case ERROR_NOT_SUPPORTED:
        case ERROR_CALL_NOT_IMPLEMENTED: return "Unsupported";
        case ERROR_DIR_NOT_EMPTY: return "DirectoryNotEmpty";
        case ERROR_DIRECTORY: return "NotADirectory";
        case ERROR_INVALID_NAME:
        case ERROR_FILENAME_EXCED_RANGE: return "InvalidFilename";
        case ERROR_WRITE_PROTECT: return "ReadOnlyFilesystem";
        case ERROR_NOT_SAME_DEVICE: return "CrossesDevices";
        case ERROR_BUSY:
        case ERROR_SHARING_VIOLATION: return "ResourceBusy";
        default: return "Uncategorized";
    }
}

}  // namespace tovel_mira::platform
