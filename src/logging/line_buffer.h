#pragma once
// The bytes of one line while it is formatted and written. A sink keeps one
// reusable buffer, so that once it has grown to the longest line a record
// costs no allocation. It serves every thread: lines are formatted and
// written only under the stream lock, so two threads never use it at once.
// (A buffer per thread would need thread-local objects with destructors,
// which the 32-bit Windows runtime frees in the wrong order at thread exit.)
// A record logged while another is being formatted on the same thread (from
// within that record's message) finds the buffer in use and gets a
// temporary one instead.

#include <cstddef>
#include <string>

namespace tovel_mira::logging {

inline constexpr std::size_t initial_line_capacity = 200;

// Only ever touched with the stream lock held.
class ReusableLineBuffer {
public:
    ReusableLineBuffer() { bytes_.reserve(initial_line_capacity); }

private:
    friend class LineBuffer;
    std::string bytes_;
    bool in_use_ = false;
};

class LineBuffer {
public:
    explicit LineBuffer(ReusableLineBuffer& reusable);
    // Empties the reusable buffer, keeping its capacity, and gives it back.
    ~LineBuffer();
    LineBuffer(const LineBuffer&) = delete;
    LineBuffer& operator=(const LineBuffer&) = delete;

    std::string& bytes() { return *bytes_; }

private:
    ReusableLineBuffer* reusable_;
    std::string temporary_;
    std::string* bytes_;
};

}  // namespace tovel_mira::logging
