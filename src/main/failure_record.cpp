/*
 * Emits one error record whose text is produced by write_failure_message when the record's message
 * is written out.
 */
#include "main/failure_record.h"

#include "logging/emit.h"

namespace tovel_mira {

namespace {

constexpr std::string_view launcher_module = "tovel_mira";

bool write_failure_message(const void* context, logging::TextSink& out) {
    const auto& error = *static_cast<const service::ServiceError*>(context);
    // A failed first write skips the second, so log_text is not called.
    return out.write("start_service error: ") && out.write(service::log_text(error));
}

}  // namespace

void emit_failure_record(const service::ServiceError& error) {
    if (!logging::level_enabled(logging::Level::error)) return;
    // The message holds only a pointer to `error`, which must stay alive while the record is used.
    logging::emit(logging::LogRecord{logging::Level::error, launcher_module, launcher_module,
                                     logging::LogMessage(&error, write_failure_message)});
}

}  // namespace tovel_mira
