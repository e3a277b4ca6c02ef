#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <new>
#include <string>
#include <thread>

#include "logging/stream_sink.h"

// Counts the allocations of the thread that asks for it, so that the test
// can tell whether writing a record allocates.
namespace {
thread_local bool counting = false;
std::atomic<int> allocations{0};
}  // namespace

void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    if (counting) ++allocations;
    return std::malloc(size == 0 ? 1 : size);
}
void* operator new(std::size_t size) {
    if (void* block = operator new(size, std::nothrow)) return block;
    throw std::bad_alloc();
}
// Not inlined: the compiler would then see free() meet operator new and warn.
[[gnu::noinline]] void operator delete(void* block) noexcept { std::free(block); }
[[gnu::noinline]] void operator delete(void* block, std::size_t) noexcept { std::free(block); }
[[gnu::noinline]] void operator delete(void* block, const std::nothrow_t&) noexcept {
    std::free(block);
}

namespace tovel_mira::logging {
namespace {

// Keeps the length of the last line only, in room reserved up front.
class MeasuringStream final : public OutputStream {
public:
    Result<void, platform::OsError> write_all(std::string_view bytes) override {
        last_length = bytes.size();
        return {};
    }
    std::size_t last_length = 0;
};

int allocations_while(const std::function<void()>& action) {
    allocations = 0;
    counting = true;
    action();
    counting = false;
    return allocations.load();
}

TEST(LineBuffer, APlainRecordAllocatesNothingOnceTheBufferHasGrown) {
    MeasuringStream stream;
    const SharedPalette palette;
    auto filter = parse_log_spec("trace");
    ASSERT_TRUE(filter.ok());
    StreamSink sink(std::move(filter).value(), LineFormat::Plain, stream, palette);
    // "INFO [t] " is 9 bytes and the terminator one more.
    const std::string fits(190, 'a');
    const std::string longer(400, 'b');
    const LogRecord fitting{Level::Info, "t", "t", LogMessage(fits)};
    const LogRecord growing{Level::Info, "t", "t", LogMessage(longer)};

    // The buffer has room for a 200-byte line from the start.
    EXPECT_EQ(allocations_while([&] { sink.log_record(fitting); }), 0);
    EXPECT_EQ(stream.last_length, 200u);
    EXPECT_GT(allocations_while([&] { sink.log_record(growing); }), 0);
    EXPECT_EQ(stream.last_length, 410u);
    EXPECT_EQ(allocations_while([&] {
                  sink.log_record(growing);
                  sink.log_record(fitting);
              }),
              0);
    // Another thread's records use the same grown buffer.
    std::thread([&] { EXPECT_EQ(allocations_while([&] { sink.log_record(growing); }), 0); }).join();
}

}  // namespace
}  // namespace tovel_mira::logging
