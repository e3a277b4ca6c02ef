#pragma once
// An output stream that takes every line and keeps only its count and
// length, so that the record path is measured without a system call and the
// checks can see what reached the stream.

#include <cstddef>
#include <string_view>

#include "logging/output_stream.h"

namespace tovel_mira::bench {

class NullStream final : public logging::OutputStream {
public:
    Result<void, platform::OsError> write_all(std::string_view bytes) override {
        ++writes_;
        bytes_ += bytes.size();
        return {};
    }

    std::size_t writes() const { return writes_; }
    std::size_t bytes() const { return bytes_; }

private:
    std::size_t writes_ = 0;
    std::size_t bytes_ = 0;
};

}  // namespace tovel_mira::bench
