#pragma once

#include "service/service_error.h"

namespace tovel_mira {

// Emits the launcher's one record: an error "start_service error: " followed
// by the error's log text, with target and module path "tovel_mira".
// Nothing is built when error records are gated off.
void emit_failure_record(const service::ServiceError& error);

}  // namespace tovel_mira
