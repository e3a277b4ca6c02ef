#include "service/call_start_service.h"

#include <optional>
#include <string>

#include "platform/os_error_record.h"
#include "platform/platform.h"
#include "service/nul_terminated.h"
#include "tovel_mira/service.h"

namespace tovel_mira::service {

namespace {

constexpr const char* library_base_name = "tovel_mira";
constexpr const char* entry_point_name = "start_service";

std::string library_file_name() {
    return std::string(platform::dynamic_library_prefix) + library_base_name +
           platform::dynamic_library_suffix;
}

void write_debug_line(const std::string& line) { platform::write_debug_output(line + '\n'); }

// The outcome of the load goes to the debugger output only, and nothing of
// it is kept: which file the search order found, or why nothing could be
// loaded (missing, another architecture, a dependency missing, an
// initialisation that refused). Standard error and the failure record stay
// without it.
std::optional<platform::LibraryHandle> load_service_library() {
    const std::string file_name = library_file_name();
    auto library = platform::load_library(file_name);
    if (!library) {
        write_debug_line(file_name + " not loaded: " + platform::os_error_record(library.error()));
        return std::nullopt;
    }
    write_debug_line(file_name + " loaded from " + platform::library_path(library.value()));
    return library.value();
}

// Loaded on first use and kept for the life of the process: the library's
// threads keep running after its entry point has returned. A failed load is
// final, so a library that appears later is not picked up.
const std::optional<platform::LibraryHandle>& service_library() {
    static const std::optional<platform::LibraryHandle> library = load_service_library();
    return library;
}

}  // namespace

// By value on purpose: the caller never returns, so the options it hands
// over end here rather than live as long as the process.
// NOLINTNEXTLINE(performance-unnecessary-value-param)
Result<std::int32_t, ServiceError> call_start_service(LaunchOptions options) {
    const auto& library = service_library();
    if (!library) return fail(ServiceError{LibraryNotFound{}});

    // Looked up on every call; the address is cheap to find again and
    // nothing else would ever need it.
    auto entry = platform::find_entry_point(*library, entry_point_name);
    if (!entry) return fail(ServiceError{EntryPointNotFound{entry.error().given_code()}});

    auto arguments = to_entry_point_arguments(options.root, options.version);
    if (!arguments) return fail(ServiceError{std::move(arguments).error()});

    const auto start_service = reinterpret_cast<start_service_fn>(entry.value());
    return start_service(arguments.value().root.data(), arguments.value().version.data());
}

}  // namespace tovel_mira::service
