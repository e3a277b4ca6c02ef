#include <dlfcn.h>
#include <execinfo.h>

#include <cstdint>
#include <span>
#include <string_view>

#include "platform/fatal_report.h"
#include "platform/platform.h"

namespace tovel_mira::platform {

namespace {

constexpr int max_frames = 62;

// The file of the loaded object that holds `address`, without its folder,
// and the offset from that object's base: what a symboliser takes.
fatal::CodePlace place_of(std::uintptr_t address) {
    Dl_info info;
    if (dladdr(reinterpret_cast<void*>(address), &info) == 0 || info.dli_fname == nullptr ||
        info.dli_fbase == nullptr) {
        return {{}, address};
    }
    std::string_view name = info.dli_fname;
    if (const auto slash = name.rfind('/'); slash != std::string_view::npos)
        name.remove_prefix(slash + 1);
    return {name, address - reinterpret_cast<std::uintptr_t>(info.dli_fbase)};
}

}  // namespace

// The walk by the unwind tables (backtrace), which the native build keeps.
std::string_view fatal_report(std::string_view message, bool with_stack) {
    static char bytes[16384];
    fatal::FixedText out(bytes, sizeof bytes);
    fatal::append_first_line(out, message);
    std::optional<std::span<const std::uintptr_t>> frames;
    void* addresses[max_frames];
    std::uintptr_t codes[max_frames];
    if (with_stack) {
        const int count = ::backtrace(addresses, max_frames);
        for (int i = 0; i < count; ++i) codes[i] = reinterpret_cast<std::uintptr_t>(addresses[i]);
        frames = std::span<const std::uintptr_t>(codes, count > 0 ? count : 0);
    }
    fatal::append_trace(out, frames, place_of);
    return out.view();
}

// Natively no crash filter is installed. The native build serves
// development and the tests, where a fault ends the process with its
// signal, which the shell or the test names; the sanitizer builds install
// handlers of their own for the same signals, with better reports than a
// signal handler of ours could write. CONTRIBUTING.md says so.
void install_crash_report(bool) {}

}  // namespace tovel_mira::platform
