#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/platform.h"
#include "platform/terminal_pipe_name.h"
#include "support/standard_stream.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#endif

namespace tovel_mira::platform {
namespace {

TEST(TerminalPipeName, NeedsPtyAndALayerPrefix) {
    const std::vector<std::pair<std::u16string, bool>> cases = {
        {u"\\msys-1888ae32e00d56aa-pty0-to-master", true},
        {u"\\cygwin-e022582115c10879-pty4-from-master", true},
        {u"\\Device\\NamedPipe\\msys-x-pty12-to-master", true},
        {u"-pty then later msys-", true},
        {u"\\msys-1888ae32e00d56aa-1234-pipe", false},
        {u"\\some-pty0-to-master", false},
        {u"\\MSYS-1888ae32e00d56aa-PTY0-to-master", false},
        {u"\\msys_1888ae32e00d56aa-pty0", false},
        {u"\\cygwin1888-pty0", false},
        {u"", false},
    };
    for (const auto& [name, expected] : cases) {
        EXPECT_EQ(is_terminal_pipe_name(name), expected) << std::string(name.begin(), name.end());
    }
}

TEST(TerminalPipeName, UnpairedSurrogatesAreReplacedNotFatal) {
    EXPECT_TRUE(is_terminal_pipe_name(std::u16string(u"\\msys-") + char16_t(0xD800) + u"-pty0"));
    // A replaced unit does not join the pieces around it.
    EXPECT_FALSE(is_terminal_pipe_name(std::u16string(u"\\msys-x-pt") + char16_t(0xDC00) + u"y0"));
}

#ifndef _WIN32

TEST(StandardErrorTerminal, FollowsWhatDescriptorTwoIs) {
    const int leader = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(leader, 0);
    ASSERT_EQ(::grantpt(leader), 0);
    ASSERT_EQ(::unlockpt(leader), 0);
    const int pty = ::open(::ptsname(leader), O_RDWR | O_NOCTTY);
    ASSERT_GE(pty, 0);
    {
        const test::StandardStreamRedirect redirect(test::StandardStream::Error, pty);
        EXPECT_TRUE(is_terminal(StdStream::Error));
        EXPECT_TRUE(enable_console_escapes().ok());
    }
    const int file = ::open("/dev/null", O_WRONLY);
    ASSERT_GE(file, 0);
    {
        const test::StandardStreamRedirect redirect(test::StandardStream::Error, file);
        EXPECT_FALSE(is_terminal(StdStream::Error));
        const auto escapes = enable_console_escapes();
        ASSERT_FALSE(escapes.ok());
        EXPECT_EQ(escapes.error().code, ENOTTY);
    }
    int pipe_ends[2];
    ASSERT_EQ(::pipe(pipe_ends), 0);
    {
        // A pipe is no terminal here: no name tells of one.
        const test::StandardStreamRedirect redirect(test::StandardStream::Error, pipe_ends[1]);
        EXPECT_FALSE(is_terminal(StdStream::Error));
    }
    ::close(pipe_ends[0]);
    ::close(pipe_ends[1]);
    ::close(file);
    ::close(pty);
    ::close(leader);
}

#else

// No standard input or output, and `handle` as standard error, for the life
// of the object: a console on either of the others would decide alone.
struct OnlyStandardError {
    explicit OnlyStandardError(HANDLE handle)
        : no_input(test::StandardStream::Input, nullptr),
          no_output(test::StandardStream::Output, nullptr),
          error(test::StandardStream::Error, handle) {}
    test::StandardStreamRedirect no_input;
    test::StandardStreamRedirect no_output;
    test::StandardStreamRedirect error;
};

// The writing end of a fresh named pipe.
struct NamedPipe {
    explicit NamedPipe(const wchar_t* name)
        : server(CreateNamedPipeW(name, PIPE_ACCESS_INBOUND, PIPE_TYPE_BYTE, 1, 4096, 4096, 0,
                                  nullptr)),
          client(CreateFileW(name, GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr)) {}
    ~NamedPipe() {
        CloseHandle(client);
        CloseHandle(server);
    }
    HANDLE server;
    HANDLE client;
};

// A file created afresh, removed again with the object.
struct DiskFile {
    explicit DiskFile(std::wstring file_path)
        : path(std::move(file_path)),
          handle(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr)) {}
    ~DiskFile() {
        CloseHandle(handle);
        DeleteFileW(path.c_str());
    }
    std::wstring path;
    HANDLE handle;
};

// The name of the object behind the handle as the system reports it, for
// the cases' premise: that the name alone would pass for a terminal pipe's.
std::wstring reported_name(HANDLE handle) {
    alignas(FILE_NAME_INFO) unsigned char buffer[528];
    if (!GetFileInformationByHandleEx(handle, FileNameInfo, buffer, sizeof buffer)) return L"";
    const auto* info = reinterpret_cast<const FILE_NAME_INFO*>(buffer);
    return std::wstring(info->FileName, info->FileNameLength / sizeof(WCHAR));
}

std::wstring temporary_directory() {
    wchar_t buffer[MAX_PATH + 1];
    const DWORD length = GetTempPathW(MAX_PATH + 1, buffer);
    return std::wstring(buffer, length);
}

TEST(StandardErrorTerminal, OnlyAPipeOfAPosixLayersTerminalIsATerminalWithoutConsoles) {
    // A disk file reports its path as its name too; under a folder named
    // like a terminal pipe, only its kind keeps it from counting as one.
    const std::wstring folder = temporary_directory() + L"msys-1888ae32e00d56aa-pty0-to-master";
    CreateDirectoryW(folder.c_str(), nullptr);
    struct Case {
        bool pipe;
        std::wstring name;      // the pipe's name, or the file's path
        std::wstring reported;  // a part of the name that the system reports
        bool terminal;
    };
    const Case cases[] = {
        {true, L"\\\\.\\pipe\\msys-1888ae32e00d56aa-pty0-to-master",
         L"\\msys-1888ae32e00d56aa-pty0-to-master", true},
        {true, L"\\\\.\\pipe\\cygwin-e022582115c10879-pty3-from-master",
         L"\\cygwin-e022582115c10879-pty3-from-master", true},
        {true, L"\\\\.\\pipe\\tovel-mira-test-plain-pipe", L"\\tovel-mira-test-plain-pipe", false},
        {false, folder + L"\\tovel_mira.log",
         L"\\msys-1888ae32e00d56aa-pty0-to-master\\tovel_mira.log", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name.begin(), c.name.end()));
        std::optional<NamedPipe> pipe;
        std::optional<DiskFile> file;
        HANDLE handle = INVALID_HANDLE_VALUE;
        if (c.pipe) {
            handle = pipe.emplace(c.name.c_str()).client;
        } else {
            handle = file.emplace(c.name).handle;
        }
        ASSERT_NE(handle, INVALID_HANDLE_VALUE);
        const OnlyStandardError handles(handle);
        // The name alone would pass the test in each of these cases but the
        // plain pipe's; the kind of the handle decides the rest.
        const std::wstring name = reported_name(handle);
        ASSERT_NE(name.find(c.reported), std::wstring::npos)
            << std::string(name.begin(), name.end());
        EXPECT_EQ(is_terminal(StdStream::Error), c.terminal);
    }
    RemoveDirectoryW(folder.c_str());
}

TEST(StandardErrorTerminal, NoStandardErrorIsNoTerminal) {
    const OnlyStandardError handles(nullptr);
    EXPECT_FALSE(is_terminal(StdStream::Error));
}

#endif

}  // namespace
}  // namespace tovel_mira::platform
