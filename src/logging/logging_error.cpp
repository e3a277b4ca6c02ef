/*
 * Builds a two-line report in a local string, then hands it to the channel in one write under the
 * channel's lock. The code selects both the name in the first line and the anchor after "#" in the
 * second.
 */
#include "logging/logging_error.h"

#include <string>

namespace tovel_mira::logging {

namespace {

std::string_view code_name(LoggingErrorCode code) {
    switch (code) {
        case LoggingErrorCode::Write: return "Write";
        case LoggingErrorCode::Format: return "Format";
    }
    return "";
}

std::string_view code_anchor(LoggingErrorCode code) {
    switch (code) {
        case LoggingErrorCode::Write: return "write";
        case LoggingErrorCode::Format: return "format";
    }
    return "";
}

}  // namespace

void report_logging_error(OutputStream& channel, LoggingErrorCode code, std::string_view message,
                          std::string_view cause) {
    std::string report;
    report.append("[").append(logging_facility_name).append("][ERRCODE::").append(code_name(code));
    report.append("] ").append(message).append(", caused by ").append(cause).append("\n");
    report.append("    See ")
        .append(logging_error_documentation)
        .append("#")
        .append(code_anchor(code));
    report.append("\n");
    // The lock is re-entrant, so StreamSink::write_line can report a failure while it already
    // holds it.
    std::lock_guard stream_lock(channel.lock());
    (void)channel.write_all(report);
}

}  // namespace tovel_mira::logging
