// The UTF-8 and UTF-16 conversions.
//
// Input: any bytes, read once as UTF-8 and once as little-endian UTF-16
// units (a trailing odd byte is dropped there).

#include <string>

#include "common/utf.h"
#include "fuzz_check.h"

namespace tovel_mira::fuzz {
namespace {

constexpr std::string_view replacement_utf8 = "\xEF\xBF\xBD";

bool is_surrogate(char32_t cp) { return cp >= 0xD800 && cp <= 0xDFFF; }

// Well-formed UTF-8, written down independently of the decoder: each
// sequence has the length its lead byte announces, continuation bytes only,
// and encodes a scalar value that needs that length.
bool reference_valid_utf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t length = 0;
        char32_t cp = 0;
        char32_t smallest = 0;
        if (lead < 0x80) {
            ++i;
            continue;
        } else if ((lead & 0xE0) == 0xC0) {
            length = 2, cp = lead & 0x1Fu, smallest = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3, cp = lead & 0x0Fu, smallest = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4, cp = lead & 0x07u, smallest = 0x10000;
        } else {
            return false;
        }
        if (i + length > text.size()) return false;
        for (std::size_t k = 1; k < length; ++k) {
            const auto byte = static_cast<unsigned char>(text[i + k]);
            if ((byte & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (byte & 0x3Fu);
        }
        if (cp < smallest || cp > 0x10FFFF || is_surrogate(cp)) return false;
        i += length;
    }
    return true;
}

void check_utf8(std::string_view bytes) {
    const bool valid = reference_valid_utf8(bytes);

    std::size_t ill_formed = 0;
    for (std::size_t pos = 0; pos < bytes.size();) {
        const std::size_t before = pos;
        if (!utf::decode_utf8(bytes, pos)) ++ill_formed;
        FUZZ_REQUIRE(pos > before && pos - before <= 4 && pos <= bytes.size());
    }
    FUZZ_REQUIRE((ill_formed == 0) == valid);

    const utf::ForeignText lossy = utf::from_utf8_lossy(bytes);
    FUZZ_REQUIRE(lossy.valid == valid);
    FUZZ_REQUIRE(reference_valid_utf8(lossy.text));
    if (valid) FUZZ_REQUIRE(lossy.text == bytes);
    if (!valid) FUZZ_REQUIRE(lossy.text.find(replacement_utf8) != std::string::npos);

    // to_utf16 replaces exactly what the lossy decoding replaces, and never
    // produces an unpaired surrogate.
    const utf::ForeignText round_trip = utf::from_utf16_lossy(utf::to_utf16(bytes));
    FUZZ_REQUIRE(round_trip.valid);
    FUZZ_REQUIRE(round_trip.text == lossy.text);
}

void check_utf16(const std::u16string& units) {
    // The units with every unpaired surrogate replaced by U+FFFD.
    std::u16string repaired = units;
    bool paired = true;
    for (std::size_t i = 0; i < units.size(); ++i) {
        const bool high = units[i] >= 0xD800 && units[i] <= 0xDBFF;
        if (high && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
            ++i;
        } else if (is_surrogate(units[i])) {
            repaired[i] = 0xFFFD;
            paired = false;
        }
    }

    const utf::ForeignText text = utf::from_utf16_lossy(units);
    FUZZ_REQUIRE(text.valid == paired);
    FUZZ_REQUIRE(reference_valid_utf8(text.text));
    FUZZ_REQUIRE(utf::to_utf16(text.text) == repaired);
}

}  // namespace
}  // namespace tovel_mira::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tovel_mira::fuzz;
    check_utf8(as_text(data, size));

    std::u16string units;
    for (std::size_t i = 0; i + 1 < size; i += 2) {
        units.push_back(static_cast<char16_t>(data[i] | data[i + 1] << 8));
    }
    check_utf16(units);
    return 0;
}
