#include <dlfcn.h>
#include <link.h>

#include <string>

#include "platform/platform.h"

namespace tovel_mira::platform {

const char* const dynamic_library_prefix = "lib";
const char* const dynamic_library_suffix = ".so";

Result<LibraryHandle, OsError> load_library(std::string_view file_name) {
    // A bare name is searched in the executable's run path ($ORIGIN), the
    // counterpart of the executable's directory on Windows.
    const std::string name(file_name);
    void* library = dlopen(name.c_str(), RTLD_NOW);
    // dlopen reports its failures as text only; there is no code to pass on.
    if (library == nullptr) return fail(OsError::without_code());
    return library;
}

std::string library_path(LibraryHandle library) {
    const link_map* map = nullptr;
    if (dlinfo(library, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr) return {};
    return map->l_name != nullptr ? map->l_name : "";
}

Result<EntryPoint, OsError> find_entry_point(LibraryHandle library, const char* name) {
    void* address = dlsym(library, name);
    // dlsym reports failures as text only; there is no code to pass on.
    if (address == nullptr) return fail(OsError::without_code());
    return reinterpret_cast<EntryPoint>(address);
}

}  // namespace tovel_mira::platform
