/*
 * Builds the text of a fatal report piece by piece in the caller's buffer. One of the two
 * append_first_line overloads opens it, then append_trace adds a note or the frames. All text
 * passes through FixedText::append, which cuts what does not fit and sets a flag that stays set
 * until a rewind. append_frame relies on that flag, with mark and rewind, to add a whole line or
 * nothing.
 */
#include "platform/fatal_report.h"

#include "common/env_names.h"

namespace tovel_mira::platform::fatal {

void FixedText::append(std::string_view text) {
    // size_ never exceeds capacity_, so this cannot wrap. With 3 bytes of room, "abcde" leaves
    // "abc" and sets the flag. The cut counts bytes, so it can split a UTF-8 character.
    const std::size_t room = capacity_ - size_;
    if (text.size() > room) {
        truncated_ = true;
        text = text.substr(0, room);
    }
    for (const char c : text) buffer_[size_++] = c;
}

void FixedText::append_hex(std::uint64_t value, int min_digits, bool upper_case) {
    const char* const symbols = upper_case ? "0123456789ABCDEF" : "0123456789abcdef";
    char digits[16];
    int count = 0;
    // Fills the array from its end, lowest digit first: 0x14c0 puts 0, c, 4, 1 into places 15 down
    // to 12. The body runs once even for 0, which gives "0". Padding stops at 16 digits, whatever
    // min_digits asks.
    do {
        digits[15 - count++] = symbols[value & 0xf];
        value >>= 4;
    } while (value != 0 && count < 16);
    while (count < min_digits && count < 16) digits[15 - count++] = '0';
    append(std::string_view(digits + 16 - count, static_cast<std::size_t>(count)));
}

void FixedText::append_decimal(std::uint64_t value) {
    // The largest 64-bit value, 18446744073709551615, has exactly 20 digits.
    char digits[20];
    int count = 0;
    do {
        digits[19 - count++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    append(std::string_view(digits + 20 - count, static_cast<std::size_t>(count)));
}

void FixedText::rewind(std::size_t mark) {
    // A mark beyond the end would bring unwritten bytes into the view, so it changes nothing, not
    // even the flag.
    if (mark > size_) return;
    size_ = mark;
    // Right only if nothing was cut before the mark, which append_frame checks before it takes
    // one.
    truncated_ = false;
}

Access access_from_system(std::uintptr_t kind) {
    switch (kind) {
        case 0: return Access::Read;
        case 1: return Access::Write;
        case 8: return Access::Execute;
        default: return Access::None;
    }
}

std::string_view exception_description(std::uint32_t code) {
    // The named codes must be matched before the bit test below: 0xE06D7363 has that bit set too.
    switch (code) {
        case 0xC0000005: return "access violation";
        case 0xC0000006: return "in-page error";
        case 0xC00000FD: return "stack overflow";
        case 0xC0000094: return "integer divide by zero";
        case 0xC0000095: return "integer overflow";
        case 0xC000001D: return "illegal instruction";
        case 0xC0000096: return "privileged instruction";
        case 0xC000008C: return "array bounds exceeded";
        case 0xC000008D: return "floating-point denormal operand";
        case 0xC000008E: return "floating-point divide by zero";
        case 0xC000008F: return "floating-point inexact result";
        case 0xC0000090: return "floating-point invalid operation";
        case 0xC0000091: return "floating-point overflow";
        case 0xC0000092: return "floating-point stack check";
        case 0xC0000093: return "floating-point underflow";
        case 0x80000002: return "datatype misalignment";
        case 0x80000003: return "breakpoint";
        case 0x80000004: return "single step";
        case 0xC0000025: return "noncontinuable exception";
        case 0xC0000026: return "invalid disposition";
        case 0xC0000374: return "heap corruption";
        case 0xC0000409: return "stack buffer overrun";
        // What an MSVC-built C++ throw raises.
        case 0xE06D7363: return "C++ exception";
        default: break;
    }
    // The customer bit: a code that a program chose for RaiseException,
    // which only that program can explain.
    if (code & 0x20000000) return "application-defined exception";
    return "unknown exception";
}

void append_place(FixedText& out, const CodePlace& place) {
    if (place.module.empty()) {
        out.append("0x");
    } else {
        out.append(place.module);
        out.append("+0x");
    }
    out.append_hex(place.offset_or_address);
}

namespace {

// The opening of every fatal report's first line.
constexpr std::string_view report_start = "tovel_mira: fatal error: ";

}  // namespace

void append_first_line(FixedText& out, std::string_view message) {
    out.append(report_start);
    out.append(message);
    out.append("\n");
}

void append_first_line(FixedText& out, const ExceptionFacts& facts) {
    out.append(report_start);
    out.append("unhandled exception 0x");
    // Codes in the form the system's documentation gives them: 0xC0000005.
    out.append_hex(facts.code, 8, true);
    out.append(" (");
    out.append(exception_description(facts.code));
    if (facts.access != Access::None) {
        switch (facts.access) {
            case Access::Read: out.append(" reading"); break;
            case Access::Write: out.append(" writing"); break;
            case Access::Execute: out.append(" executing"); break;
            case Access::None: break;
        }
        out.append(" address 0x");
        // Two digits for each byte of an address: 8 in a 32-bit process, 16 in a 64-bit one.
        out.append_hex(facts.access_address, 2 * static_cast<int>(sizeof(std::uintptr_t)));
    }
    out.append(") in thread ");
    out.append_decimal(facts.thread);
    out.append(" at ");
    append_place(out, facts.place);
    out.append("\n");
}

bool append_frame(FixedText& out, unsigned index, const CodePlace& place) {
    // After an earlier cut, the rewind below would clear the flag and hide that loss.
    if (out.truncated()) return false;
    const std::size_t start = out.mark();
    // Index 7 gets three blanks, 42 gets two; from 1000 on there are none, and five digits widen
    // the line.
    for (unsigned width = index < 10     ? 1
                          : index < 100  ? 2
                          : index < 1000 ? 3
                                         : 4;
         width < 4; ++width)
        out.append(" ");
    out.append_decimal(index);
    out.append(": ");
    append_place(out, place);
    out.append("\n");
    if (!out.truncated()) return true;
    // Also clears the flag, so only the false result tells the caller that a frame is missing.
    out.rewind(start);
    return false;
}

void append_trace(FixedText& out, std::optional<std::span<const std::uintptr_t>> frames,
                  NameCode name) {
    if (!frames) {
        out.append("note: run with ");
        out.append(env_names::backtrace);
        out.append("=1 for a stack trace\n");
    } else if (frames->empty()) {
        // The switch is set already; advice to set it would send the user
        // round in a circle.
        out.append("note: the stack trace could not be taken\n");
    } else {
        out.append("stack backtrace:\n");
        unsigned index = 0;
        for (const std::uintptr_t address : *frames) {
            // Each name is copied into the text before the next call of `name` can overwrite it.
            // The loop must stop at the first line that does not fit: a shorter one after it might
            // still fit and leave an unseen gap in the trace.
            if (!append_frame(out, index++, name(address))) break;
        }
    }
}

}  // namespace tovel_mira::platform::fatal
