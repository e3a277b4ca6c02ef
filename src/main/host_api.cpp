#include "main/host_api.h"

#include "logging/host_record.h"

namespace {

int32_t TOVEL_MIRA_CDECL log_enabled(int32_t level, const char* target, size_t target_len) {
    return tovel_mira::logging::host_record_enabled(level, target, target_len) ? 1 : 0;
}

void TOVEL_MIRA_CDECL host_log(int32_t level, const char* target, size_t target_len,
                               const char* message, size_t message_len) {
    tovel_mira::logging::log_host_record(level, target, target_len, message, message_len);
}

// Constant data: the table is there before any code of the process runs,
// for a library's DllMain too.
constexpr struct tovel_mira_host host_table = {sizeof(struct tovel_mira_host), 1, log_enabled,
                                               host_log};

}  // namespace

const struct tovel_mira_host* TOVEL_MIRA_CDECL tovel_mira_host(void) { return &host_table; }
