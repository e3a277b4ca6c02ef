#pragma once
// What the end-to-end programs share: starting a staged copy of the real
// launcher as a calling program starts it, and reading what it and its
// service library left behind.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/child_process.h"
#include "support/service_record.h"

namespace tovel_mira::test {

using namespace std::chrono_literals;

// Generous bound for anything that merely has to happen: a process start
// under Wine can take seconds on a loaded machine.
inline constexpr auto eventually = 60s;
// How long a launcher that has done its work must keep running.
inline constexpr auto still_running_for = 1500ms;

std::string from_u8(std::u8string_view text);
std::u16string from_ascii(std::string_view text);

// The directory that build staged for `scenario`: a copy of the launcher and
// that scenario's service library under the product name.
std::filesystem::path scenario_directory(std::string_view scenario);

// The launcher's file name, which is also its usage name when argument zero
// is its path.
std::string launcher_file_name();

// The help screen, byte for byte, for a launcher whose usage name is
// `usage_name`.
std::string help_screen(std::string_view usage_name);

// The one line the launcher writes for a failed service call.
std::string failure_line(std::string_view log_text);
std::string missing_library_line();
std::string missing_export_line();

// The report of a command line with a value that is not valid Unicode, for
// a launcher whose usage name is its file name.
std::string invalid_unicode_report();

// Whether the launcher can write nothing more of its own: it has ended, or
// its main thread sleeps, which the launcher's own code does only in the
// idle loop that follows its one line. Meant for launchers whose service
// library returns at once or is never called: a start_service that sleeps
// would look done too, and a service's threads write on after.
inline bool launcher_is_done(ChildProcess& child) {
    return child.wait_for_exit(0ms).has_value() || child.main_thread_asleep();
}

// Polls until `done` holds, the child ends or the generous bound passes.
template <class Done>
void wait_until(ChildProcess& child, Done done) {
    auto deadline = std::chrono::steady_clock::now() + eventually;
    while (!done() && std::chrono::steady_clock::now() < deadline && !child.wait_for_exit(20ms)) {
    }
}

struct Launch {
    std::string scenario = "recorder";
    // Replaces the staged directory of `scenario`, for one put together at
    // run time.
    std::optional<std::filesystem::path> directory = std::nullopt;
    // The launcher's path when not given.
    std::optional<std::u16string> argument_zero = std::nullopt;
    // The words after argument zero.
    std::vector<std::u16string> words = {};
    // A calling program to start the launcher through: it is started
    // instead, with the launcher's path followed by `words`.
    std::optional<std::filesystem::path> through = std::nullopt;
    // The calling program's own words, before the launcher's path.
    std::vector<std::u16string> through_options = {};
    // Standard input as a pipe that the test writes (ChildProcess::write_input).
    bool input_pipe = false;
    std::vector<EnvironmentChange> environment = {};
    StreamSetup output = StreamSetup::Capture;
    StreamSetup error = StreamSetup::Capture;
};

class LauncherE2e : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Where the service library of the latest launch reports.
    std::filesystem::path record_path() const;

    // Starts the launcher in a known environment: logging at its built-in
    // default, no backtrace switch, the recorder told where to report.
    // nullopt, with a test failure, when it cannot be started at all.
    std::optional<ChildProcess> start(const Launch& launch);

    // The record once it is complete: no part of one decodes as a whole.
    std::optional<ServiceRecord> wait_for_record();

    std::filesystem::path work_;
    int launches_ = 0;
};

}  // namespace tovel_mira::test
