#pragma once
// The text of a crash report: what the launcher writes when an exception is
// unhandled in any thread of its process (a fault of the service library,
// mostly). It has the form of the launcher's own fatal report: a first line
// that names the exception and where it happened, then a stack trace or the
// note that says how to get one.
//
// It is built while the process is crashing: on a thread that may hold any
// lock, over a heap that may be broken, possibly with almost no stack left.
// So the text goes into a buffer that the caller owns, with no allocation and
// no formatting of the C runtime; what the report needs is here, portable,
// and the Windows half only gathers the facts and writes the result.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tovel_mira::platform::crash {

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

// "tovel_mira: fatal error: unhandled exception 0xC0000005 (access violation
// writing address 0x00000000) in thread 296 at tovel_mira.dll+0x14c0\n"
void append_first_line(FixedText& out, const ExceptionFacts& facts);

// "module+0x14c0", or "0x1234" outside any module: the form of the frames of
// the launcher's fatal report.
void append_place(FixedText& out, const CodePlace& place);

// The line that follows the first when no trace was asked for: the note of
// the launcher's fatal report.
void append_note(FixedText& out);

// "stack backtrace:\n", the line before the frames.
void append_trace_heading(FixedText& out);

// One frame line, "   0: module+0x14c0\n" (the number right-aligned in four
// columns). False, and nothing added, when the whole line does not fit.
bool append_frame(FixedText& out, unsigned index, const CodePlace& place);

}  // namespace tovel_mira::platform::crash
