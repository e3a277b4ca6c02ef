// The debugger-output writer, on Windows: every text arrives whole, on
// either side of the stack buffer that serves short texts without an
// allocation. This program builds the writer with a stack protector
// (tests/CMakeLists.txt), so that a write past that buffer ends the program
// instead of passing unseen.
//
// It reads what a debugger would read: OutputDebugString raises an
// exception that carries the text, which a debugger takes and, without one,
// the system handles itself; a vectored handler sees it first. Wine raises
// it with the text in the ANSI code page, so the texts here are ASCII.

#include <windows.h>
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace tovel_mira::platform {
namespace {

std::vector<std::string>* seen = nullptr;

LONG CALLBACK take_debug_string(EXCEPTION_POINTERS* exception) {
    const EXCEPTION_RECORD& record = *exception->ExceptionRecord;
    if (record.ExceptionCode == DBG_PRINTEXCEPTION_C && record.NumberParameters >= 2 &&
        seen != nullptr) {
        // The length counts the terminator.
        const auto length = static_cast<std::size_t>(record.ExceptionInformation[0]);
        const auto* text = reinterpret_cast<const char*>(record.ExceptionInformation[1]);
        seen->emplace_back(text, length == 0 ? 0 : length - 1);
    }
    return EXCEPTION_CONTINUE_SEARCH;
}

class DebugOutputWriter : public ::testing::Test {
protected:
    void SetUp() override {
        seen = &strings_;
        handler_ = AddVectoredExceptionHandler(1, take_debug_string);
        ASSERT_NE(handler_, nullptr);
    }
    void TearDown() override {
        RemoveVectoredExceptionHandler(handler_);
        seen = nullptr;
    }

    std::vector<std::string> strings_;
    void* handler_ = nullptr;
};

// A text of `bytes` bytes that shows where it was cut, should it be.
std::string text_of_length(std::size_t bytes) {
    std::string text;
    while (text.size() < bytes) text += std::to_string(text.size()) + ' ';
    text.resize(bytes);
    return text;
}

TEST_F(DebugOutputWriter, EveryTextArrivesWholeOnEitherSideOfTheStackBuffer) {
    // The stack buffer holds 512 units: 511 of text and the terminator.
    const std::size_t lengths[] = {0, 1, 511, 512, 513, 4000, 512, 511};
    for (const std::size_t length : lengths) {
        SCOPED_TRACE(length);
        strings_.clear();
        const std::string text = text_of_length(length);
        write_debug_output(text);
        ASSERT_EQ(strings_.size(), 1u);
        EXPECT_EQ(strings_[0].size(), length);
        EXPECT_EQ(strings_[0], text);
    }
}

TEST_F(DebugOutputWriter, TheTextEndsAtANulCharacter) {
    const struct {
        std::string_view text;
        std::string_view shown;
    } cases[] = {
        {std::string_view("line\0rest", 9), "line"},
        {std::string_view("\0rest", 5), ""},
    };
    for (const auto& c : cases) {
        strings_.clear();
        write_debug_output(c.text);
        ASSERT_EQ(strings_.size(), 1u);
        EXPECT_EQ(strings_[0], c.shown);
    }
}

}  // namespace
}  // namespace tovel_mira::platform
