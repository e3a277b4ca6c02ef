#pragma once
// Text handed to a C interface as NUL-terminated byte strings.

#include <string_view>
#include <vector>

#include "common/result.h"
#include "service/service_error.h"

namespace tovel_mira::service {

// The bytes of `value` followed by one NUL. Fails when `value` holds a NUL
// itself, since the receiver would see only the part before it.
Result<std::vector<char>, ArgumentContainsNul> to_nul_terminated(std::string_view value);

// The two values of start_service, in its parameter order.
struct EntryPointArguments {
    std::vector<char> root;
    std::vector<char> version;
};

// Converts root, then version; the first failure is the one reported.
Result<EntryPointArguments, ArgumentContainsNul> to_entry_point_arguments(std::string_view root,
                                                                          std::string_view version);

}  // namespace tovel_mira::service
