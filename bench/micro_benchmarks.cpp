// Micro-benchmarks of the record path and the start-up parses. Every
// benchmark reports its heap allocations per iteration (the counting
// allocator replaces operator new in this program); for log_record an
// iteration is one record.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "cli/parse_launch_options.h"
#include "counting_allocator.h"
#include "logging/emit.h"
#include "logging/host_record.h"
#include "logging/log_filter.h"
#include "logging/stream_sink.h"
#include "support/logging_fakes.h"

namespace tovel_mira::bench {

namespace {

using logging::Level;
using logging::LineFormat;
using logging::LogRecord;

// The launcher's own line, the one it writes when the library is missing.
const LogRecord failure_record{
    Level::Error, "tovel_mira", "tovel_mira",
    logging::LogMessage("start_service error: \"Tovel mira library not found\"")};

// A log filter with several rules and a message pattern, as a user who
// narrows the output down might write it.
constexpr std::string_view detailed_filter =
    "warn,tovel_mira=info,tovel_mira::service=trace,tovel_mira::logging=debug,other::crate=off/start_(service|up)";

// A service's filter: its own target at info, one part of it off.
constexpr std::string_view host_filter = "info,my_service::quiet=off";

// Runs `body` once per iteration and reports the allocations per iteration.
template <typename Body>
void run_counted(benchmark::State& state, Body body) {
    const AllocationWindow window;
    for (auto _ : state) body();
    state.counters["allocs/iter"] = benchmark::Counter(static_cast<double>(window.allocations()) /
                                                       static_cast<double>(state.iterations()));
}

void log_record(benchmark::State& state, LineFormat format) {
    test::CountingStream stream;
    const logging::SharedPalette palette;
    logging::StreamSink sink(test::filter_of(logging::DEFAULT_LOG_SPEC), format, stream, palette);
    sink.log_record(failure_record);  // grows the line buffer
    const std::size_t bytes_before = stream.bytes();
    run_counted(state, [&] { sink.log_record(failure_record); });
    state.SetBytesProcessed(static_cast<std::int64_t>(stream.bytes() - bytes_before));
}

void BM_log_record_plain(benchmark::State& state) { log_record(state, LineFormat::Plain); }
BENCHMARK(BM_log_record_plain);

void BM_log_record_coloured(benchmark::State& state) { log_record(state, LineFormat::Coloured); }
BENCHMARK(BM_log_record_coloured);

// A record above the process-wide maximum: what every disabled call site pays.
void BM_level_gate_dropped(benchmark::State& state) {
    logging::set_emission_limit(logging::LevelLimit::Info);
    run_counted(state, [] { benchmark::DoNotOptimize(logging::level_enabled(Level::Debug)); });
    logging::set_emission_limit(logging::LevelLimit::Off);
}
BENCHMARK(BM_level_gate_dropped);

// The host API, through a sink installed for it: log_enabled for a record
// that the emission limit refuses, and for one that a module rule refuses;
// and a whole plain record.
test::CountingStream& host_sink_stream() {
    static test::CountingStream* const stream = [] {
        auto* made = new test::CountingStream();
        static const logging::SharedPalette palette;
        static logging::StreamSink sink(test::filter_of(host_filter), LineFormat::Plain, *made,
                                        palette);
        (void)logging::install_sink(sink);
        return made;
    }();
    return *stream;
}

void host_benchmark(benchmark::State& state, void (*body)()) {
    (void)host_sink_stream();
    logging::set_emission_limit(test::filter_of(host_filter).max_level());
    run_counted(state, body);
    logging::set_emission_limit(logging::LevelLimit::Off);
}

void BM_host_log_enabled_refused_by_max_level(benchmark::State& state) {
    host_benchmark(
        state, [] { benchmark::DoNotOptimize(logging::host_record_enabled(4, "my_service", 10)); });
}
BENCHMARK(BM_host_log_enabled_refused_by_max_level);

void BM_host_log_enabled_refused_by_module_rule(benchmark::State& state) {
    host_benchmark(state, [] {
        benchmark::DoNotOptimize(logging::host_record_enabled(3, "my_service::quiet::store", 24));
    });
}
BENCHMARK(BM_host_log_enabled_refused_by_module_rule);

void BM_host_log_plain(benchmark::State& state) {
    host_benchmark(state, [] {
        constexpr std::string_view message = "heartbeat 12 of the service, all well";
        logging::log_host_record(3, "my_service", 10, message.data(), message.size());
    });
}
BENCHMARK(BM_host_log_plain);

void BM_parse_log_spec_default(benchmark::State& state) {
    run_counted(state, [] {
        benchmark::DoNotOptimize(logging::parse_log_spec(logging::DEFAULT_LOG_SPEC));
    });
}
BENCHMARK(BM_parse_log_spec_default);

void BM_parse_log_spec_detailed(benchmark::State& state) {
    run_counted(state, [] { benchmark::DoNotOptimize(logging::parse_log_spec(detailed_filter)); });
}
BENCHMARK(BM_parse_log_spec_detailed);

void BM_allows(benchmark::State& state) {
    const logging::LogFilterSpec filter = test::filter_of(detailed_filter);
    run_counted(state, [&] {
        benchmark::DoNotOptimize(filter.allows(Level::Debug, "tovel_mira::service::binding"));
    });
}
BENCHMARK(BM_allows);

void BM_parse_arguments(benchmark::State& state) {
    const std::vector<utf::ForeignText> args{{"tovel_mira.exe", true},
                                             {"--root", true},
                                             {"C:\\ProgramData\\caller", true},
                                             {"-v", true},
                                             {"4.2.1", true}};
    run_counted(state, [&] { benchmark::DoNotOptimize(cli::parse_arguments(args, false)); });
}
BENCHMARK(BM_parse_arguments);

}  // namespace

}  // namespace tovel_mira::bench

BENCHMARK_MAIN();
