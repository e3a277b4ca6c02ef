#pragma once
// The text of a fatal report, the one form of both reports the launcher
// writes before it ends: its own fatal error ("tovel_mira: fatal error: "
// and the message) and the crash report (an exception that no handler took,
// in any thread of its process, mostly a fault of the service library).
// A first line, then a stack trace or the note that says how to get one.
//
// A crash report is built while the process is crashing: on a thread that
// may hold any lock, over a heap that may be broken, possibly with almost
// no stack left. So the text goes into a buffer that the caller owns, with
// no allocation and no formatting of the C runtime; what the report needs
// is here, portable, and the platform halves only gather the facts (the
// frames, the modules) and write the result.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace tovel_mira::platform::fatal {

// Text in a fixed buffer. What does not fit is dropped and the text says so;
// nothing is ever allocated.
class FixedText {
public:
    FixedText(char* buffer, std::size_t capacity) : buffer_(buffer), capacity_(capacity) {}

    void append(std::string_view text);
    // Hexadecimal digits, at least `min_digits` of them, no prefix.
    void append_hex(std::uint64_t value, int min_digits = 1, bool upper_case = false);
    void append_decimal(std::uint64_t value);

    std::string_view view() const { return {buffer_, size_}; }
    bool truncated() const { return truncated_; }

    // Where the text ends now, to go back to when a piece did not fit whole.
    std::size_t mark() const { return size_; }
    void rewind(std::size_t mark);

private:
    char* buffer_;
    std::size_t capacity_;
    std::size_t size_ = 0;
    bool truncated_ = false;
};

// How a faulting instruction touched memory, for access violations and
// in-page errors (the first word of the exception's parameters).
enum class Access { None, Read, Write, Execute };

// Access as the system encodes it: 0 read, 1 write, 8 execute (DEP).
Access access_from_system(std::uintptr_t kind);

// A place in the code: a module's file name and the offset from its base,
// or a bare address when it lies in no module (`module` empty).
struct CodePlace {
    std::string_view module;
    std::uintptr_t offset_or_address = 0;
};

// The platform's naming of a code address. The name may live in a buffer
// of the namer's, valid until its next call.
using NameCode = CodePlace (*)(std::uintptr_t address);

struct ExceptionFacts {
    std::uint32_t code = 0;
    Access access = Access::None;
    std::uintptr_t access_address = 0;
    std::uint32_t thread = 0;
    CodePlace place;
};

// "access violation", "integer divide by zero", ...: a short name for the
// system's exception codes, and a kind for every other code.
std::string_view exception_description(std::uint32_t code);

// "tovel_mira: fatal error: could not set ...\n": the first line of the
// launcher's own fatal report.
void append_first_line(FixedText& out, std::string_view message);

// "tovel_mira: fatal error: unhandled exception 0xC0000005 (access violation
// writing address 0x00000000) in thread 296 at tovel_mira.dll+0x14c0\n":
// the first line of a crash report.
void append_first_line(FixedText& out, const ExceptionFacts& facts);

// "module+0x14c0", or "0x1234" outside any module.
void append_place(FixedText& out, const CodePlace& place);

// One frame line, "   0: module+0x14c0\n" (the number right-aligned in four
// columns). False, and nothing added, when the whole line does not fit.
bool append_frame(FixedText& out, unsigned index, const CodePlace& place);

// The lines after the first. `frames` is nullopt when the backtrace switch
// asked for no trace: the note that says how to ask for one. Otherwise the
// heading, "stack backtrace:", and a line for each frame, innermost first,
// named by `name`, as many as fit whole; or, when the walk found no frame,
// the note that says the trace could not be taken.
void append_trace(FixedText& out, std::optional<std::span<const std::uintptr_t>> frames,
                  NameCode name);

}  // namespace tovel_mira::platform::fatal
