#include "support/standard_stream.h"

#include <array>
#include <utility>

namespace tovel_mira::test {

namespace {

using namespace std::string_view_literals;

// Written by take() behind everything written before it: once it has come
// out of the pipe, so has all that went in ahead of it. No test writes these
// bytes on standard error.
constexpr std::string_view mark = "\0tovel_mira test: all before this has arrived\0"sv;

}  // namespace

StandardErrorCapture::StandardErrorCapture() {
    if (!open_pipe(reader_, writer_)) return;
    redirect_.emplace(StandardStream::Error, writer_);
    drain_ = std::thread([this] { drain(); });
    ready_ = true;
}

StandardErrorCapture::~StandardErrorCapture() { (void)finish(); }

void StandardErrorCapture::drain() {
    std::array<char, 65536> chunk{};
    for (;;) {
        const std::size_t got = read_some(reader_, chunk.data(), chunk.size());
        const std::lock_guard lock(mutex_);
        if (got == 0) {
            ended_ = true;
        } else {
            text_.append(chunk.data(), got);
        }
        arrived_.notify_all();
        if (got == 0) return;
    }
}

std::string StandardErrorCapture::take() {
    if (!ready_) return {};
    write_all(writer_, mark);
    std::unique_lock lock(mutex_);
    std::size_t at = std::string::npos;
    arrived_.wait(lock, [&] {
        at = text_.find(mark);
        return at != std::string::npos || ended_;
    });
    if (at == std::string::npos) return std::exchange(text_, {});
    std::string taken = text_.substr(0, at);
    text_.erase(0, at + mark.size());
    return taken;
}

std::string StandardErrorCapture::finish() {
    if (!ready_) return {};
    ready_ = false;
    // With standard error put back, the capture's own end is the pipe's last
    // writing end: closing it ends the drain.
    redirect_.reset();
    close_file(writer_);
    drain_.join();
    close_file(reader_);
    return std::move(text_);
}

}  // namespace tovel_mira::test
