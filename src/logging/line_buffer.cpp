/*
 * Lends out the reusable buffer, or a temporary string while that one is taken.
 */
#include "logging/line_buffer.h"

namespace tovel_mira::logging {

LineBuffer::LineBuffer(ReusableLineBuffer& reusable) : reusable_(&reusable) {
    if (reusable.in_use_) {
        reusable_ = nullptr;
        temporary_.reserve(initial_line_capacity);
        bytes_ = &temporary_;
    } else {
        reusable.in_use_ = true;
        bytes_ = &reusable.bytes_;
    }
}

LineBuffer::~LineBuffer() {
    // Null marks the nested case: the outer line still needs the shared bytes.
    if (reusable_ == nullptr) return;
    reusable_->bytes_.clear();
    reusable_->in_use_ = false;
}

}  // namespace tovel_mira::logging
