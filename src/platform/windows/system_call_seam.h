#pragma once
// The Windows calls whose failures and short results the program handles,
// each taken as a parameter by the function that handles them: the program
// passes the system's own call, a test a stand-in that fails, writes less
// or reports a cut name when told, which a real console, pipe or module
// does only when it pleases. Private to platform/windows and its tests.

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/result.h"
#include "platform/platform.h"

namespace tovel_mira::platform {

using WriteConsoleCall = decltype(&WriteConsoleW);
using WriteFileCall = decltype(&WriteFile);
using ModuleFileNameCall = decltype(&GetModuleFileNameW);
using FormatMessageCall = decltype(&FormatMessageW);

// The most UTF-16 units handed to one console write: large console writes
// fail on some systems.
inline constexpr std::size_t console_write_limit = 8192;

// write_console_units' loop: calls `write` with at most console_write_limit
// units, each call ending on a whole character, until every unit is taken.
// A call that fails, or takes nothing, ends the text.
Result<void, OsError> write_console_units_through(WriteConsoleCall write, HANDLE console,
                                                  std::u16string_view units);

// write_file's loop: calls `write` until every byte is taken. A call that
// fails, or takes nothing, ends the text.
Result<void, OsError> write_file_through(WriteFileCall write, HANDLE file, std::string_view bytes);

// library_path's query: calls `module_file_name` with a growing buffer
// until the name fits, up to the longest path the system can have.
std::string library_path_through(ModuleFileNameCall module_file_name, HMODULE library);

// system_error_text's lookup through `format_message`.
std::string system_error_text_through(FormatMessageCall format_message, std::int32_t code);

}  // namespace tovel_mira::platform
