// The process entry of the Windows build: the wide command line, so that
// every argument arrives as the UTF-16 the caller wrote.

#include <string_view>
#include <vector>

#include "common/utf.h"
#include "main/launcher.h"

int wmain(int argc, wchar_t** argv) {
    std::vector<tovel_mira::utf::ForeignText> args;
    args.reserve(static_cast<std::size_t>(argc));
    for (int i = 0; i < argc; ++i) {
        args.push_back(tovel_mira::utf::from_utf16_lossy(
            std::u16string_view(reinterpret_cast<const char16_t*>(argv[i]))));
    }
    tovel_mira::run_launcher(args);
}
