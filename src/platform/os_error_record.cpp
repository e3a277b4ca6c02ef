/*
 * Formats an error as a record: the OsError overload looks up kind and message, the other joins
 * the parts.
 */
#include "platform/os_error_record.h"

#include "common/quoted_text.h"

namespace tovel_mira::platform {

std::string os_error_record(OsError error) {
    return os_error_record(error.code, error_kind_name(error.code), system_error_text(error.code));
}

std::string os_error_record(std::int32_t code, std::string_view kind, std::string_view message) {
    std::string out = "Os { code: ";
    out += std::to_string(code);
    out += ", kind: ";
    out += kind;
    out += ", message: ";
    // Only the message is quoted; the kind goes in as given.
    append_quoted_text(out, message);
    out += " }";
    return out;
}

}  // namespace tovel_mira::platform
