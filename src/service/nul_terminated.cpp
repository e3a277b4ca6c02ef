/*
 * Copies the two arguments of the service's entry point into NUL-terminated buffers, refusing a
 * value that a C string would cut short.
 */
#include "service/nul_terminated.h"

#include <algorithm>

namespace tovel_mira::service {

Result<std::vector<char>, ArgumentContainsNul> to_nul_terminated(std::string_view value) {
    std::vector<char> bytes;
    // Room for the terminator too, so that push_back does not reallocate.
    bytes.reserve(value.size() + 1);
    bytes.assign(value.begin(), value.end());
    if (const auto nul = std::find(bytes.begin(), bytes.end(), '\0'); nul != bytes.end()) {
        // The offset counts bytes from 0: "ab", NUL, "c" reports 2, with the whole value beside
        // it.
        return fail(ArgumentContainsNul{static_cast<std::uint32_t>(nul - bytes.begin()),
                                        std::string(bytes.begin(), bytes.end())});
    }
    bytes.push_back('\0');
    return bytes;
}

Result<EntryPointArguments, ArgumentContainsNul> to_entry_point_arguments(
    std::string_view root, std::string_view version) {
    // The root goes first: if both values hold a NUL, the error is the root's.
    auto root_bytes = to_nul_terminated(root);
    if (!root_bytes) return fail(std::move(root_bytes).error());
    auto version_bytes = to_nul_terminated(version);
    if (!version_bytes) return fail(std::move(version_bytes).error());
    return EntryPointArguments{std::move(root_bytes).value(), std::move(version_bytes).value()};
}

}  // namespace tovel_mira::service
