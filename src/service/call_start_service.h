#pragma once

#include <cstdint>

#include "common/launch_options.h"
#include "common/result.h"
#include "service/service_error.h"

namespace tovel_mira::service {

// Loads the service library on first use (once per process), resolves
// `start_service` and calls it with both values as NUL-terminated UTF-8.
// Returns the entry point's result unchanged.
Result<std::int32_t, ServiceError> call_start_service(LaunchOptions options);

}  // namespace tovel_mira::service
