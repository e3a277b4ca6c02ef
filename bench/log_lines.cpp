// Logs COUNT records through the real standard-error sink, for the system
// call check: short lines, lines with a line break inside the message, and
// lines longer than the sink's first buffer.
//
//   bench_log_lines COUNT

#include <cstdlib>
#include <string>

#include "logging/emit.h"
#include "logging/log_filter.h"
#include "logging/start_logging.h"

namespace {

using namespace tovel_mira::logging;

std::string message_for(int index) {
    switch (index % 3) {
        case 0: return "record " + std::to_string(index);
        case 1: return "record " + std::to_string(index) + "\nwith a second line";
        default: return "record " + std::to_string(index) + " " + std::string(5000, 'x');
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    const int count = std::atoi(argv[1]);
    auto filter = parse_log_spec("trace");
    if (!filter || !start_logging(std::move(filter).value())) return 1;
    for (int i = 0; i < count; ++i) {
        const std::string message = message_for(i);
        if (!level_enabled(Level::Info)) return 1;
        emit(LogRecord{Level::Info, "bench", "bench", LogMessage(message)});
    }
    return 0;
}
