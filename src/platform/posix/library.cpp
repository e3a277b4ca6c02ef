#include <dlfcn.h>

#include <string>

#include "platform/platform.h"

namespace tovel_mira::platform {

const char* const dynamic_library_prefix = "lib";
const char* const dynamic_library_suffix = ".so";

std::optional<LibraryHandle> load_library(std::string_view file_name) {
    // A bare name is searched in the executable's run path ($ORIGIN), the
    // counterpart of the executable's directory on Windows.
    const std::string name(file_name);
    void* library = dlopen(name.c_str(), RTLD_NOW);
    if (library == nullptr) return std::nullopt;
    return library;
}

Result<EntryPoint, std::int32_t> find_entry_point(LibraryHandle library, const char* name) {
    void* address = dlsym(library, name);
    // dlsym reports failures as text only; there is no code to pass on.
    if (address == nullptr) return fail(std::int32_t{0});
    return reinterpret_cast<EntryPoint>(address);
}

}  // namespace tovel_mira::platform
