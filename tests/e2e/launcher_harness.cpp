/*
 * Starts staged copies of the launcher for the end-to-end tests and builds the exact texts those
 * tests expect from it. Each test gets a fresh temporary directory, and each launch a numbered
 * record file in it, whose path the child receives through its environment. A test calls start,
 * then wait_for_record or its own polling of record_path; both look only at the latest launch.
 */
#include "e2e/launcher_harness.h"

#include <random>
#include <system_error>
#include <thread>

#include "support/capture_file.h"
#include "support/executable_path.h"
#ifdef _WIN32
#include "support/windows_error_text.h"
#endif

namespace tovel_mira::test {

namespace fs = std::filesystem;

// Copies the bytes unchanged. A u8 literal is UTF-8 whatever the compiler's execution character
// set, but its char8_t text cannot be joined to a std::string directly.
std::string from_u8(std::u8string_view text) { return std::string(text.begin(), text.end()); }

// Widens each byte to one UTF-16 unit, which is right for ASCII alone: a two-byte UTF-8 character
// would become two unrelated units.
std::u16string from_ascii(std::string_view text) {
    return std::u16string(text.begin(), text.end());
}

fs::path scenario_directory(std::string_view scenario) {
    return executable_path().parent_path() / TOVEL_MIRA_E2E_STAGE / scenario;
}

std::string launcher_file_name() { return TOVEL_MIRA_E2E_PROGRAM; }

// clang-format off
std::string help_screen(std::string_view usage_name) {
    return "tovel_mira " TOVEL_MIRA_VERSION "\n"
           "\n"
           "USAGE:\n"
           "    " + std::string(usage_name) + " [OPTIONS]\n"
           "\n"
           "OPTIONS:\n"
           "    -h, --help                 Print help information\n" +
           from_u8(u8"    -r, --root <ROOT>          数据目录地址 [default: C:\\]\n") +
           from_u8(u8"    -v, --version <VERSION>    调用程序版本 [default: Unknown]\n");
}
// clang-format on

std::string failure_line(std::string_view log_text) {
    return "ERROR [tovel_mira] start_service error: " + std::string(log_text) + "\n";
}

std::string invalid_unicode_report() {
    return "error: Invalid UTF-8 was detected in one or more arguments\n\nUSAGE:\n    " +
           launcher_file_name() + " [OPTIONS]\n\nFor more information try --help\n";
}

// The inner quotes belong to the expected line; failure_line adds none.
std::string missing_library_line() { return failure_line("\"Tovel mira library not found\""); }

std::string missing_export_line() {
#ifdef _WIN32
    // 127 is the code Windows gives for a missing export.
    return failure_line(
        "GetProcAddress { source: Os { code: 127, kind: Uncategorized, message: \"" +
        windows_error_text(127) + "\" } }");
#else
    // dlsym gives no error code.
    return failure_line("GetProcAddressUnknown");
#endif
}

void LauncherE2e::SetUp() {
    std::mt19937_64 random{std::random_device{}()};
    // create_directory returns false when the name already exists, so another is drawn; other
    // errors throw.
    do {
        work_ = fs::temp_directory_path() / ("tovel_mira_e2e_" + std::to_string(random()));
    } while (!fs::create_directory(work_));
}

void LauncherE2e::TearDown() {
    // The error_code overload keeps a failed removal from throwing out of the teardown.
    std::error_code ignored;
    fs::remove_all(work_, ignored);
}

fs::path LauncherE2e::record_path() const {
    return work_ / ("record-" + std::to_string(launches_));
}

std::optional<ChildProcess> LauncherE2e::start(const Launch& launch) {
    // Must come before record_path is used below: the first launch reports to record-1, the second
    // to record-2, so an older record is never taken for the new one.
    ++launches_;
    const fs::path directory = launch.directory.value_or(scenario_directory(launch.scenario));
    const fs::path program = directory / launcher_file_name();
    ChildOptions options;
    options.program = program;
    options.arguments.push_back(launch.argument_zero.value_or(program.u16string()));
    if (launch.through) {
        options.program = *launch.through;
        // Both insertions go to the front, so the options go in first and the calling program ends
        // up before them: program p, option -x and word -h give p, -x, launcher path, -h.
        options.arguments.insert(options.arguments.begin(), launch.through_options.begin(),
                                 launch.through_options.end());
        options.arguments.insert(options.arguments.begin(), launch.through->u16string());
    }
    options.arguments.insert(options.arguments.end(), launch.words.begin(), launch.words.end());
    options.environment = {
        {u"TOVEL_MIRA_BACKTRACE", std::nullopt},
        {u"TOVEL_MIRA_LOG", std::nullopt},
        {u"TOVEL_MIRA_LOG_PALETTE", std::nullopt},
        {from_ascii(record_path_variable), record_path().u16string()},
        {from_ascii(result_variable), std::nullopt},
    };
    // Placed after the defaults, so a launch that sets TOVEL_MIRA_LOG itself relies on the later
    // entry winning.
    options.environment.insert(options.environment.end(), launch.environment.begin(),
                               launch.environment.end());
    // The scenario's own directory, so that no other copy of the library is
    // found through the working directory.
    options.working_directory = directory;
    options.output = launch.output;
    options.error = launch.error;
    options.input_pipe = launch.input_pipe;
    auto child = ChildProcess::start(options);
    if (!child) {
        ADD_FAILURE() << child.error();
        return std::nullopt;
    }
    return std::move(child).value();
}

std::optional<ServiceRecord> LauncherE2e::wait_for_record() {
    auto deadline = std::chrono::steady_clock::now() + eventually;
    for (;;) {
        // Read before the deadline is checked, so a record finished during the last sleep still
        // counts.
        std::string text = read_capture(record_path());
        if (auto record = decode_record(text)) return record;
        if (std::chrono::steady_clock::now() >= deadline) {
            // Empty text at the deadline gives nullopt without a test failure, so the caller must
            // check the result.
            if (!text.empty()) ADD_FAILURE() << "malformed record: " << text;
            return std::nullopt;
        }
        std::this_thread::sleep_for(20ms);
    }
}

}  // namespace tovel_mira::test
