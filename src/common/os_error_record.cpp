/*
 * Joins the parts by plain appending; only the message is quoted and escaped, while the kind goes
 * in as passed.
 */
#include "common/os_error_record.h"

#include "common/quoted_text.h"

namespace tovel_mira {

std::string os_error_record(std::int32_t code, std::string_view kind, std::string_view message) {
    std::string out = "Os { code: ";
    out += std::to_string(code);
    out += ", kind: ";
    out += kind;
    out += ", message: ";
    append_quoted_text(out, message);
    out += " }";
    return out;
}

}  // namespace tovel_mira
