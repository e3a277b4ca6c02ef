#pragma once
// The second destination of every log line: the debugger output, which a
// debugger or a debug-output viewer shows. A windowless launcher is often
// started without standard error, and this is where its lines can still be
// read. It costs next to nothing when nobody listens, so it is always on.

#include <string_view>

namespace tovel_mira::logging {

class DebugOutput {
public:
    // One whole plain line, its terminator included. Nothing is reported
    // back: the output cannot tell whether anybody received it. The
    // system's output ends a text at a NUL character.
    virtual void write_line(std::string_view line) = 0;

protected:
    ~DebugOutput() = default;
};

// The process's debugger output (on POSIX systems the lines go nowhere).
DebugOutput& process_debug_output();

}  // namespace tovel_mira::logging
