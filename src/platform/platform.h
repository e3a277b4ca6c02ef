#pragma once
// The layer between the portable program and the operating system. Each
// function is one task that the program asks of the system, and what a
// system needs to know to do it stays inside its half: the Windows half
// lives in platform/windows, the POSIX half in platform/posix, and the build
// picks one.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "common/utf.h"

namespace tovel_mira::platform {

// An operating-system error code: a Windows error code, or errno natively.
// Some failures come without one (a lookup that leaves the last error at 0;
// dlopen and dlsym, which tell only in text): they carry code 0, which no
// failure has as its code.
struct OsError {
    std::int32_t code = 0;

    static constexpr OsError without_code() { return OsError{}; }

    // nullopt for a failure without a code.
    constexpr std::optional<std::int32_t> given_code() const {
        return code == 0 ? std::nullopt : std::optional<std::int32_t>(code);
    }
};

// ---- Environment --------------------------------------------------------

// nullopt when the variable is not set. A set variable may be empty.
std::optional<utf::ForeignText> get_env(std::string_view name);

Result<void, OsError> set_env(std::string_view name, std::string_view value);

// ---- Standard streams ---------------------------------------------------

enum class StdStream { Input, Output, Error };

// Writes every byte, or fails. A stream that the process was not given
// swallows the bytes and succeeds. A console receives the text as Unicode.
Result<void, OsError> write_all(StdStream stream, std::string_view utf8);

// True when the stream is an interactive console (a terminal natively).
bool is_console(StdStream stream);

// False when the process was not given the stream (no handle; natively a
// closed descriptor), whose writes then go nowhere.
bool has_stream(StdStream stream);

// True when someone watches the stream in a terminal, so that what is
// written there may be coloured: a console (a terminal natively). On Windows
// it is also the pipe that a POSIX layer's terminal emulator hands its
// programs, unless another standard stream is a console, which means that
// this one was redirected away from it.
bool is_terminal(StdStream stream);

// Lets the console the process is attached to interpret SGR sequences,
// whether or not standard error is redirected. The mode belongs to the
// console and is left switched on. A process without a console fails, with
// the code of the step that failed. A terminal needs no switching, so
// natively only a standard error that is no terminal fails.
Result<void, OsError> enable_console_escapes();

// ---- Process ------------------------------------------------------------

[[noreturn]] void exit_process(int status);

void sleep_milliseconds(std::uint32_t milliseconds);

// ---- Dynamic libraries --------------------------------------------------

// The platform's decoration of a dynamic library's base name.
extern const char* const dynamic_library_prefix;
extern const char* const dynamic_library_suffix;

using LibraryHandle = void*;

// Loads by bare file name through the system's standard search order.
Result<LibraryHandle, OsError> load_library(std::string_view file_name);

// The full path of the file a loaded library came from, as the system
// reports it; empty when it reports none.
std::string library_path(LibraryHandle library);

using EntryPoint = void (*)();

// Looks up a NUL-terminated export name.
Result<EntryPoint, OsError> find_entry_point(LibraryHandle library, const char* name);

// ---- Debugger output ----------------------------------------------------

// Hands UTF-8 text to a debugger or a debug-output viewer, if one listens;
// the text ends at a NUL character. Once warm, it allocates nothing.
// Natively there is no such output, and the text goes nowhere.
void write_debug_output(std::string_view utf8);

// ---- System error texts -------------------------------------------------

// The system's own message for a code, trimmed of trailing white space; or a
// text that says why there is none.
std::string system_error_text(std::int32_t code);

// The class name of an error code ("NotFound", ...; "Uncategorized" for
// codes outside the classification).
std::string_view error_kind_name(std::int32_t code);

// ---- Fatal errors -------------------------------------------------------

// The launcher's fatal report for `message` (platform/fatal_report.h), with
// a stack trace of the calling thread from the caller outwards when
// `with_stack`. Built in a static buffer, without allocating: valid until
// the next call.
std::string_view fatal_report(std::string_view message, bool with_stack);

// Installs the process-wide filter for exceptions that nothing handles (a
// fault on any thread, mostly in the service library). It writes the crash
// report (platform/fatal_report.h), with a stack trace when `with_stack`, to
// the debugger output and to standard error, then hands the exception on to
// the system, whose handling ends the process. A filter installed after it
// takes precedence. Natively nothing is installed.
void install_crash_report(bool with_stack);

}  // namespace tovel_mira::platform
