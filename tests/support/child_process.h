#pragma once
// Starts a program the way a calling program does: an exact argument list,
// an exact environment, and standard streams chosen one by one. Arguments
// and environment are UTF-16 words, as on Windows, so that a test can hand
// over an unpaired surrogate. On POSIX they are passed as UTF-8, with each
// unpaired surrogate written as the byte 0xFF, which is never valid UTF-8.
//
// Output is captured through files, not pipes: under Wine, helper processes
// inherit pipes and keep a reader waiting for an end that never comes.

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace tovel_mira::test {

// What the child gets as its standard output or standard error.
enum class StreamSetup {
    // A fresh file, readable while the child runs.
    Capture,
    // Nothing. On Windows the child's handle is NULL, as for a program that
    // was started without any. On POSIX the descriptor is closed; unlike
    // /dev/null, that makes every write fail with EBADF, and the next file
    // the child opens may take the number.
    Absent,
    // A pipe whose reading end is closed before the child starts: every
    // write fails (EPIPE, and SIGPIPE unless the child ignores it;
    // ERROR_NO_DATA or the like on Windows).
    BrokenPipe,
    // POSIX only: /dev/full, where every write fails with ENOSPC. Starting a
    // child with it fails on Windows, which has no such device.
    FullDevice,
    // Windows only: a named pipe whose name is that of a terminal emulator
    // of a POSIX layer ("msys-…-pty…"), read by this process; what arrives is
    // what captured_*() return. Starting a child with it fails on POSIX.
    TerminalPipe,
    // Windows only: a pipe whose buffer this process has filled and whose
    // reading end it keeps open but never reads: every write blocks for
    // good. Nothing is captured. Starting a child with it fails on POSIX.
    FullPipe,
    // POSIX only: the follower side of a fresh pseudo-terminal in raw mode
    // (no line feed turned into a carriage return and a line feed), whose
    // leader this process reads; what arrives is what captured_*() return.
    // Starting a child with it fails on Windows.
    PseudoTerminal,
};

struct EnvironmentChange {
    std::u16string name;
    std::optional<std::u16string> value;  // nullopt removes the variable
};

struct ChildOptions {
    std::filesystem::path program;
    // The child's whole argument list, argument zero first.
    std::vector<std::u16string> arguments;
    // Applied to a copy of this process's environment.
    std::vector<EnvironmentChange> environment;
    std::filesystem::path working_directory;
    StreamSetup output = StreamSetup::Capture;
    StreamSetup error = StreamSetup::Capture;
    // Standard input is absent unless this holds: then it is a pipe that
    // write_input() fills and close_input() ends. Natively the child starts with no
    // signal blocked and SIGPIPE at its default action, as from a shell,
    // whatever this process has done with them.
    bool input_pipe = false;
};

class ChildProcess {
public:
    // The error is a description of what failed, for the test's message.
    static Result<ChildProcess, std::string> start(const ChildOptions& options);

    ChildProcess(ChildProcess&&) noexcept;
    ChildProcess& operator=(ChildProcess&&) noexcept;
    // Terminates a child that still runs and removes the capture files.
    ~ChildProcess();

    // The exit status once the child has ended, waiting up to `timeout`;
    // nullopt while it still runs. On POSIX, a child ended by a signal
    // reports the negated signal number.
    std::optional<int> wait_for_exit(std::chrono::milliseconds timeout);

    // Ends the child from outside and waits until it is gone.
    void terminate();

    // For a child started with an input pipe: writes all of `bytes`, or
    // ends the input. False when the write fails.
    bool write_input(std::string_view bytes);
    void close_input();

    // Whether the child's main thread is, at this moment, asleep in a timed
    // sleep. False whenever that cannot be told.
    bool main_thread_asleep() const;

    // Everything captured so far; empty for a stream that is not captured.
    std::string captured_output() const;
    std::string captured_error() const;

    struct State;

private:
    explicit ChildProcess(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

}  // namespace tovel_mira::test
