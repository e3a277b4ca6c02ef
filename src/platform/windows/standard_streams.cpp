/*
 * Writes text to the standard streams and tells whether a stream exists or is a console. write_all
 * picks the route: nothing for a missing handle, UTF-16 for a console, the UTF-8 bytes unchanged
 * for a file or pipe. Both routes end in a loop that takes the system call as a parameter and
 * offers the rest again after a short write.
 */
#include <windows.h>

#include "common/utf.h"
#include "platform/platform.h"
#include "platform/windows/system_call_seam.h"
#include "platform/windows/win32.h"

namespace tovel_mira::platform {

Result<void, OsError> write_console_units_through(WriteConsoleCall write, HANDLE console,
                                                  std::u16string_view units) {
    while (!units.empty()) {
        // Each character whole within one call.
        const DWORD chunk = static_cast<DWORD>(utf::utf16_chunk_length(units, console_write_limit));
        DWORD written = 0;
        if (!write(console, reinterpret_cast<const wchar_t*>(units.data()), chunk, &written,
                   nullptr)) {
            return fail(last_error());
        }
        // Success with nothing taken would leave `units` as it was and repeat the same call for
        // ever, so it ends as a write fault.
        if (written == 0) return fail(OsError{ERROR_WRITE_FAULT});
        // By what was taken, not what was offered: of 8192 units offered and 5000 taken, the next
        // call starts at unit 5000.
        units.remove_prefix(written);
    }
    return {};
}

Result<void, OsError> write_file_through(WriteFileCall write, HANDLE file, std::string_view bytes) {
    while (!bytes.empty()) {
        // The call counts in a DWORD, which a 64-bit size may exceed; pieces of at most 1 GiB keep
        // the cast exact.
        const DWORD chunk =
            static_cast<DWORD>(bytes.size() < (1u << 30) ? bytes.size() : (1u << 30));
        DWORD written = 0;
        if (!write(file, bytes.data(), chunk, &written, nullptr)) return fail(last_error());
        if (written == 0) return fail(OsError{ERROR_WRITE_FAULT});
        bytes.remove_prefix(written);
    }
    return {};
}

Result<void, OsError> write_console_units(HANDLE console, std::u16string_view units) {
    return write_console_units_through(WriteConsoleW, console, units);
}

Result<void, OsError> write_file(HANDLE file, std::string_view bytes) {
    return write_file_through(WriteFile, file, bytes);
}

Result<void, OsError> write_all(StdStream stream, std::string_view utf8) {
    const HANDLE handle = std_handle(stream);
    // A windowless process whose parent handed over no stream: the text
    // goes nowhere, and that is not an error.
    if (is_missing(handle)) return {};
    DWORD mode = 0;
    // A console shows Unicode text whatever its code page only when it is
    // given UTF-16.
    if (GetConsoleMode(handle, &mode)) return write_console_units(handle, utf::to_utf16(utf8));
    return write_file(handle, utf8);
}

bool is_console(StdStream stream) {
    const HANDLE handle = std_handle(stream);
    DWORD mode = 0;
    // The mode itself is not used: the call fails for a file or pipe, and that is the answer.
    return !is_missing(handle) && GetConsoleMode(handle, &mode);
}

bool has_stream(StdStream stream) { return !is_missing(std_handle(stream)); }

}  // namespace tovel_mira::platform
