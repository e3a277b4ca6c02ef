#include "service/call_start_service.h"

#include <optional>
#include <string>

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

// Loaded on first use and kept for the life of the process: the library's
// threads keep running after its entry point has returned. A failed load is
// final, so a library that appears later is not picked up.
const std::optional<platform::LibraryHandle>& service_library() {
    static const std::optional<platform::LibraryHandle> library =
        platform::load_library(library_file_name());
    return library;
}

}  // namespace

// By value on purpose: the caller never returns, so the options it hands
// over end here rather than live as long as the process.
// NOLINTNEXTLINE(performance-unnecessary-value-param)
Result<std::int32_t, ServiceError> call_start_service(cli::LaunchOptions options) {
    const auto& library = service_library();
    if (!library) return fail(ServiceError{LibraryNotFound{}});

    // Looked up on every call; the address is cheap to find again and
    // nothing else would ever need it.
    auto entry = platform::find_entry_point(*library, entry_point_name);
    if (!entry) {
        const std::int32_t code = entry.error();
        return fail(ServiceError{EntryPointNotFound{
            code == 0 ? std::nullopt : std::optional<std::int32_t>(code)}});
    }

    auto arguments = to_entry_point_arguments(options.root, options.version);
    if (!arguments) return fail(ServiceError{std::move(arguments).error()});

    const auto start_service = reinterpret_cast<start_service_fn>(entry.value());
    return start_service(arguments.value().root.data(), arguments.value().version.data());
}

}  // namespace tovel_mira::service
