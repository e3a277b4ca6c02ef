/*
 * Turns a ServiceError into its log text: log_text visits the variant and overload resolution
 * picks the text_of for the kind held, so a kind added without an overload here does not compile.
 */
#include "service/service_error.h"

#include "common/quoted_text.h"
#include "platform/os_error_record.h"

namespace tovel_mira::service {

namespace {

constexpr std::string_view library_not_found_message = "Tovel mira library not found";

std::string text_of(const LibraryNotFound&) { return quoted_text(library_not_found_message); }

std::string text_of(const EntryPointNotFound& error) {
    // Tests whether a code is present, not its value: a code of 0 still takes the form below.
    if (!error.code) return "GetProcAddressUnknown";
    return "GetProcAddress { source: " + platform::os_error_record(platform::OsError{*error.code}) +
           " }";
}

// The value a, NUL, b with index 1 gives "NulError(1, [97, 0, 98])".
std::string text_of(const ArgumentContainsNul& error) {
    std::string out = "NulError(" + std::to_string(error.index) + ", [";
    const char* separator = "";
    for (const char byte : error.bytes) {
        out += separator;
        // Without the cast, a byte above 127 would print as negative where char is signed: 0xC3 as
        // -61, not 195.
        out += std::to_string(static_cast<unsigned char>(byte));
        separator = ", ";
    }
    out += "])";
    return out;
}

}  // namespace

std::string log_text(const ServiceError& error) {
    return std::visit([](const auto& kind) { return text_of(kind); }, error);
}

}  // namespace tovel_mira::service
