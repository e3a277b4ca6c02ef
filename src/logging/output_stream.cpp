#include "logging/output_stream.h"

#include "platform/standard_error_lock.h"

namespace tovel_mira::logging {

namespace {

class StandardErrorStream final : public OutputStream {
public:
    StandardErrorStream()
        : OutputStream(platform::standard_error_lock()),
          present_(platform::has_stream(platform::StdStream::Error)) {}

    Result<void, platform::OsError> write_all(std::string_view bytes) override {
        return platform::write_all(platform::StdStream::Error, bytes);
    }

    // Decided once, as the line format is: a process is given its standard
    // error when it starts, and asking again costs a system call per line.
    bool present() override { return present_; }

private:
    const bool present_;
};

}  // namespace

OutputStream& standard_error_stream() {
    // Never destroyed, like the sink that writes to it.
    static StandardErrorStream* const stream = new StandardErrorStream();
    return *stream;
}

}  // namespace tovel_mira::logging
