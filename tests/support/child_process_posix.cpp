/*
 * Runs a child through posix_spawn and keeps what is needed to feed, watch and end it. start()
 * turns the options into file actions and spawn attributes, and the resulting State holds the
 * process id, the input pipe and one Capture per output stream. Captured bytes come back either
 * from a file read anew on each call or from a pseudo-terminal's leader, drained into memory. Both
 * wait_for_exit() and terminate() reap the child and record its status once; after that the
 * process id is no longer used.
 */
#include "support/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <thread>

#include "support/capture_file.h"

extern char** environ;

namespace tovel_mira::test {

// Where one of the child's streams is captured: a file, or the leader of a
// pseudo-terminal and what has come out of it.
struct Capture {
    std::filesystem::path file;
    // -1 means no pseudo-terminal; captured() then reads the file instead.
    int leader = -1;
    // Reading a leader consumes what it returns, so earlier output is kept here for later calls.
    std::string bytes;
};

struct ChildProcess::State {
    pid_t pid = -1;
    // Set when the child has been reaped. From then on the system may give pid to another process,
    // so check this before using pid.
    std::optional<int> exit_status;
    Capture output;
    Capture error;
    int input = -1;  // the write end of an input pipe
};

namespace {

// UTF-16 to UTF-8, with 0xFF standing for each unpaired surrogate.
std::string to_child_bytes(const std::u16string& units) {
    std::string out;
    for (std::size_t i = 0; i < units.size(); ++i) {
        char32_t c = units[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
            units[i + 1] <= 0xDFFF) {
            // Joins a surrogate pair: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600,
            // which is written below as F0 9F 98 80. The extra step of i skips the second half.
            c = 0x10000 + ((c - 0xD800) << 10) + (units[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            // Reached by a high half without a low one after it, also at the end of the string,
            // and by a low half on its own.
            out += '\xFF';
            continue;
        }
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::vector<std::string> child_environment(const std::vector<EnvironmentChange>& changes) {
    std::vector<std::string> entries;
    for (char** entry = environ; *entry != nullptr; ++entry) entries.emplace_back(*entry);
    for (const auto& change : changes) {
        std::string prefix = to_child_bytes(change.name) + "=";
        // The "=" in the prefix makes the whole name match: changing PATH leaves PATH_X alone.
        // Erasing before adding also keeps a name from appearing twice, and a later change to the
        // same name wins.
        std::erase_if(entries, [&](const std::string& e) { return e.starts_with(prefix); });
        if (change.value) entries.push_back(prefix + to_child_bytes(*change.value));
    }
    return entries;
}

// The pointers lead into the strings' own buffers, so `texts` must stay alive and unchanged until
// the spawn call has returned. The null pointer at the end is how exec finds the end of argv and
// envp.
std::vector<char*> pointers_to(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (auto& text : texts) pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

// A fresh pseudo-terminal in raw mode: its leader, kept in `leader` and read
// without blocking, and its follower, returned for the child.
Result<int, std::string> pseudo_terminal(int& leader) {
    // O_NOCTTY keeps the terminal from becoming this process's controlling terminal. The leader is
    // stored in the caller's Capture at once, so release() can close it if a later step fails.
    leader = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (leader < 0) return fail(std::string("posix_openpt: ") + std::strerror(errno));
    // Without O_NONBLOCK, captured() would hang on a quiet child that is still running.
    if (grantpt(leader) != 0 || unlockpt(leader) != 0 ||
        fcntl(leader, F_SETFL, fcntl(leader, F_GETFL) | O_NONBLOCK) != 0) {
        return fail(std::string("cannot set up a pseudo-terminal: ") + std::strerror(errno));
    }
    const int follower = open(ptsname(leader), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (follower < 0) {
        return fail(std::string("cannot open a pseudo-terminal: ") + std::strerror(errno));
    }
    termios mode{};
    if (tcgetattr(follower, &mode) == 0) {
        cfmakeraw(&mode);
        tcsetattr(follower, TCSANOW, &mode);
    }
    return follower;
}

// Gives the child descriptor `target` as `setup` says, captured in `capture`.
// Descriptors in `to_close` are this process's copies, closed once the child
// has its own.
Result<void, std::string> setup_stream(posix_spawn_file_actions_t& actions, int target,
                                       StreamSetup setup, Capture& capture,
                                       std::vector<int>& to_close) {
    int fd = -1;
    switch (setup) {
        // Returns early because there is no descriptor to duplicate or to close afterwards.
        case StreamSetup::Absent: posix_spawn_file_actions_addclose(&actions, target); return {};
        case StreamSetup::Capture:
            capture.file = new_capture_path();
            // O_EXCL makes a name that already exists an error rather than sharing that file.
            // O_CLOEXEC, here and on the other descriptors, leaves the child only the copies made
            // by dup2.
            fd = open(capture.file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            if (fd < 0) {
                return fail("cannot create " + capture.file.string() + ": " + std::strerror(errno));
            }
            break;
        case StreamSetup::BrokenPipe: {
            int ends[2];
            if (pipe2(ends, O_CLOEXEC) != 0)
                return fail(std::string("pipe: ") + std::strerror(errno));
            close(ends[0]);
            fd = ends[1];
            break;
        }
        case StreamSetup::FullDevice:
            fd = open("/dev/full", O_WRONLY | O_CLOEXEC);
            if (fd < 0) return fail(std::string("cannot open /dev/full: ") + std::strerror(errno));
            break;
        case StreamSetup::TerminalPipe:
            return fail(std::string("a terminal pipe exists only on Windows"));
        case StreamSetup::FullPipe:
            return fail(std::string("a full pipe is set up only on Windows"));
        case StreamSetup::PseudoTerminal: {
            auto follower = pseudo_terminal(capture.leader);
            if (!follower) return fail(follower.error());
            fd = follower.value();
            break;
        }
    }
    to_close.push_back(fd);
    // Only records the step: the duplication happens in the child during posix_spawn, so fd must
    // stay open here until then.
    posix_spawn_file_actions_adddup2(&actions, fd, target);
    return {};
}

// Removes a capture file, closes a leader.
void release(Capture& capture) {
    // For a stream that was not captured in a file the path is empty, and nothing is removed.
    remove_capture(capture.file);
    if (capture.leader >= 0) close(capture.leader);
    // Makes a second release harmless, as the descriptor's number may be in use again by then.
    capture.leader = -1;
}

}  // namespace

Result<ChildProcess, std::string> ChildProcess::start(const ChildOptions& options) {
    auto state = std::make_unique<State>();
    std::vector<std::string> arguments;
    for (const auto& word : options.arguments) arguments.push_back(to_child_bytes(word));
    std::vector<std::string> environment = child_environment(options.environment);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    std::vector<int> to_close;
    int input_ends[2] = {-1, -1};
    if (!options.input_pipe) {
        posix_spawn_file_actions_addclose(&actions, 0);
    } else if (pipe2(input_ends, O_CLOEXEC) == 0) {
        // dup2 clears close-on-exec on the copy the child keeps.
        posix_spawn_file_actions_adddup2(&actions, input_ends[0], 0);
        to_close.push_back(input_ends[0]);
        state->input = input_ends[1];
    } else {
        posix_spawn_file_actions_destroy(&actions);
        return fail("cannot create a pipe: " + std::string(std::strerror(errno)));
    }
    auto output = setup_stream(actions, 1, options.output, state->output, to_close);
    // When the output failed, the error stream is not set up and takes over the same failure; the
    // checks below then report the output's message.
    auto error = output ? setup_stream(actions, 2, options.error, state->error, to_close) : output;
    if (!options.working_directory.empty()) {
        // The change of directory takes place in the child before the program is executed, so a
        // relative program path is resolved from the new directory. Capture files are not
        // affected, since this process has already opened them.
        posix_spawn_file_actions_addchdir_np(&actions, options.working_directory.c_str());
    }
    // A test runner may ignore SIGPIPE or block signals, and children
    // inherit both; a calling program's child would start clean.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    sigset_t pipe_signal;
    sigemptyset(&pipe_signal);
    sigaddset(&pipe_signal, SIGPIPE);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &pipe_signal);
    // The mask and the default actions set above take effect only through these flags.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    int spawn_error = 0;
    if (output && error) {
        auto argv = pointers_to(arguments);
        auto envp = pointers_to(environment);
        spawn_error = posix_spawn(&state->pid, options.program.c_str(), &actions, &attributes,
                                  argv.data(), envp.data());
    }
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    // Done on success and on failure alike. A copy of the follower left open here would keep the
    // leader from ever reporting that the child's side is gone, and a copy of the input's reading
    // end would hide that nobody reads any more.
    for (int fd : to_close) close(fd);
    // No ChildProcess exists yet whose destructor could clean up, so a failed start does it here.
    if (!output || !error || spawn_error != 0) {
        release(state->output);
        release(state->error);
        if (state->input >= 0) close(state->input);
    }
    if (!output) return fail(output.error());
    if (!error) return fail(error.error());
    if (spawn_error != 0) {
        return fail("cannot start " + options.program.string() + ": " + std::strerror(spawn_error));
    }
    return ChildProcess(std::move(state));
}

ChildProcess::ChildProcess(std::unique_ptr<State> state) : state_(std::move(state)) {}
ChildProcess::ChildProcess(ChildProcess&&) noexcept = default;
ChildProcess& ChildProcess::operator=(ChildProcess&&) noexcept = default;

ChildProcess::~ChildProcess() {
    // A moved-from object has no state and owns nothing.
    if (!state_) return;
    // Comes first so that the child no longer runs when its capture files and descriptors go.
    terminate();
    release(state_->output);
    release(state_->error);
    close_input();
}

bool ChildProcess::write_input(std::string_view bytes) {
    // A pipe may accept only part of the bytes, so the rest is offered again; the call blocks
    // while the pipe is full. Without an open input the loop does not run, and the result is true
    // only for empty `bytes`.
    while (!bytes.empty() && state_->input >= 0) {
        const ssize_t written = write(state_->input, bytes.data(), bytes.size());
        if (written <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return bytes.empty();
}

void ChildProcess::close_input() {
    if (state_->input >= 0) close(state_->input);
    // Allows repeated calls, such as the destructor's after a test has already ended the input.
    state_->input = -1;
}

std::optional<int> ChildProcess::wait_for_exit(std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!state_->exit_status) {
        int status = 0;
        // WNOHANG returns at once, so the child is polled every 10 ms. The deadline is checked
        // after the poll: a timeout of zero still looks once.
        if (waitpid(state_->pid, &status, WNOHANG) == state_->pid) {
            state_->exit_status = WIFSIGNALED(status) ? -WTERMSIG(status) : WEXITSTATUS(status);
            break;
        }
        if (std::chrono::steady_clock::now() >= deadline) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return state_->exit_status;
}

void ChildProcess::terminate() {
    // A reaped child must not be signalled, as its process id may belong to another process by
    // now.
    if (state_->exit_status) return;
    kill(state_->pid, SIGKILL);
    int status = 0;
    waitpid(state_->pid, &status, 0);
    // A child killed here reports -9. One that ended by itself just before, but was not yet
    // reaped, keeps its own status.
    state_->exit_status = WIFSIGNALED(status) ? -WTERMSIG(status) : WEXITSTATUS(status);
}

namespace {

bool is_timed_sleep(long system_call) {
#ifdef SYS_nanosleep
    // Some architectures have no nanosleep call, hence the guard. The C library may carry out
    // either sleep function through clock_nanosleep, so both numbers count.
    if (system_call == SYS_nanosleep) return true;
#endif
    return system_call == SYS_clock_nanosleep;
}

}  // namespace

bool ChildProcess::main_thread_asleep() const {
    if (state_->exit_status) return false;
    // Linux names the system call that a blocked thread waits in, by number,
    // and says "running" for one that runs; the main thread's id is the
    // process id. Without the file the answer is no.
    std::ifstream file("/proc/" + std::to_string(state_->pid) + "/syscall");
    long system_call = -1;
    // The extraction fails when the file cannot be opened or begins with a word, and the number is
    // then not looked at.
    return file >> system_call && is_timed_sleep(system_call);
}

namespace {

std::string captured(Capture& capture) {
    if (capture.leader < 0) return read_capture(capture.file);
    // Whatever has arrived; once the child and its follower are gone, the
    // rest of what it wrote and then an error.
    char buffer[4096];
    for (;;) {
        const ssize_t count = read(capture.leader, buffer, sizeof buffer);
        // Ends on "nothing there yet" as well as on a closed follower; either way the bytes
        // gathered so far are returned.
        if (count <= 0) break;
        capture.bytes.append(buffer, static_cast<std::size_t>(count));
    }
    return capture.bytes;
}

}  // namespace

// Although const, this may drain the leader into the Capture, because the state is reached through
// a pointer.
std::string ChildProcess::captured_output() const { return captured(state_->output); }
std::string ChildProcess::captured_error() const { return captured(state_->error); }

}  // namespace tovel_mira::test
