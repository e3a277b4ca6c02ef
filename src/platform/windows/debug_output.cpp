#include <windows.h>

#include <climits>
#include <iterator>
#include <string>

#include "platform/platform.h"

namespace tovel_mira::platform {

namespace {

// Converts into `units`, which must have room for one unit per byte and a
// terminator (UTF-16 never takes more units than UTF-8 takes bytes), and
// hands the text over. Ill-formed UTF-8 arrives as U+FFFD.
void convert_and_write(std::string_view utf8, wchar_t* units) {
    const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()),
                                           units, static_cast<int>(utf8.size()));
    units[length] = L'\0';
    OutputDebugStringW(units);
}

}  // namespace

void write_debug_output(std::string_view utf8) {
    // Costs one call when nobody listens; a debugger, or a viewer that
    // collects the system-wide debug output, shows the text.
    if (utf8.size() >= INT_MAX) utf8 = utf8.substr(0, INT_MAX - 1);
    wchar_t short_text[512];
    if (utf8.size() < std::size(short_text)) {
        convert_and_write(utf8, short_text);
        return;
    }
    // Longer texts share one buffer, which stops allocating once it has
    // grown to the longest. Never destroyed: a thread may still write while
    // the process ends.
    static SRWLOCK lock = SRWLOCK_INIT;
    static std::wstring* const long_text = new std::wstring();
    AcquireSRWLockExclusive(&lock);
    long_text->resize(utf8.size() + 1);
    convert_and_write(utf8, long_text->data());
    ReleaseSRWLockExclusive(&lock);
}

}  // namespace tovel_mira::platform
