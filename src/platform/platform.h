#pragma once
// The thin layer between the portable program and the operating system.
// Each function is a system call or close to one; the Windows half lives in
// platform/windows, the POSIX half in platform/posix, and the build picks one.
// Nothing here decides behaviour: the portable code does.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "common/utf.h"

namespace tovel_mira::platform {

// An operating-system error code: a Windows error code, or errno natively.
struct OsError {
    std::int32_t code = 0;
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

// ---- Process ------------------------------------------------------------

[[noreturn]] void exit_process(int status);

void sleep_milliseconds(std::uint32_t milliseconds);

// ---- Dynamic libraries --------------------------------------------------

// The platform's decoration of a dynamic library's base name.
extern const char* const dynamic_library_prefix;
extern const char* const dynamic_library_suffix;

using LibraryHandle = void*;

// Loads by bare file name through the system's standard search order. On
// failure, the system's error code (0 when it gave none).
Result<LibraryHandle, OsError> load_library(std::string_view file_name);

// The full path of the file a loaded library came from, as the system
// reports it; empty when it reports none.
std::string library_path(LibraryHandle library);

using EntryPoint = void (*)();

// Looks up a NUL-terminated export name. On failure, the system's error code
// (0 when it gave none).
Result<EntryPoint, std::int32_t> find_entry_point(LibraryHandle library, const char* name);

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

// A short description of the current call stack, one frame per line, for
// fatal-error reports. Empty when it cannot be taken (out of memory, or the
// unwinder cannot be loaded).
std::string stack_trace();

// Installs the process-wide filter for exceptions that nothing handles (a
// fault on any thread, mostly in the service library). It writes the crash
// report (platform/crash_report.h), with a stack trace when `with_stack`, to
// the debugger output and to standard error, then hands the exception on to
// the system, whose handling ends the process. A filter installed after it
// takes precedence. Natively nothing is installed.
void install_crash_report(bool with_stack);

}  // namespace tovel_mira::platform
