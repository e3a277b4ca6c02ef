#include "logging/debug_output.h"

#include <mutex>
#include <string>

#include "common/utf.h"
#include "logging/line_buffer.h"
#include "platform/platform.h"

namespace tovel_mira::logging {

namespace {

class ProcessDebugOutput final : public DebugOutput {
public:
    ProcessDebugOutput() { units_.reserve(initial_line_capacity); }

    void write_line(std::string_view line) override {
        // One buffer for every line of every sink, so that once it has
        // grown to the longest line a line costs no allocation.
        std::lock_guard converting(lock_);
        units_.clear();
        utf::append_utf16(units_, line);
        platform::write_debug_output(units_.c_str());
    }

private:
    std::mutex lock_;
    std::u16string units_;  // guarded by lock_
};

}  // namespace

DebugOutput& process_debug_output() {
    // Never destroyed, like the sink that writes to it.
    static ProcessDebugOutput* const output = new ProcessDebugOutput();
    return *output;
}

}  // namespace tovel_mira::logging
