#include "logging/debug_output.h"

#include "platform/platform.h"

namespace tovel_mira::logging {

namespace {

class ProcessDebugOutput final : public DebugOutput {
public:
    void write_line(std::string_view line) override { platform::write_debug_output(line); }
};

}  // namespace

DebugOutput& process_debug_output() {
    // Never destroyed, like the sink that writes to it.
    static ProcessDebugOutput* const output = new ProcessDebugOutput();
    return *output;
}

}  // namespace tovel_mira::logging
