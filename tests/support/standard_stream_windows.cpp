/*
 * Replaces the process's entry for a standard handle and later restores it, and gives the error
 * capture an anonymous pipe. The entry is just a stored value, so the redirect neither duplicates
 * nor closes a handle. Code that fetched its handle earlier keeps writing to the old file.
 */
#include <windows.h>

#include "support/standard_stream.h"

namespace tovel_mira::test {

namespace {

DWORD handle_id(StandardStream stream) {
    switch (stream) {
        case StandardStream::Input: return STD_INPUT_HANDLE;
        case StandardStream::Output: return STD_OUTPUT_HANDLE;
        case StandardStream::Error: return STD_ERROR_HANDLE;
    }
    return STD_ERROR_HANDLE;
}

}  // namespace

StandardStreamRedirect::StandardStreamRedirect(StandardStream stream, NativeFile file)
    : stream_(stream), saved_(GetStdHandle(handle_id(stream))) {
    SetStdHandle(handle_id(stream), file);
}

StandardStreamRedirect::~StandardStreamRedirect() { SetStdHandle(handle_id(stream_), saved_); }

bool StandardErrorCapture::open_pipe(NativeFile& reader, NativeFile& writer) {
    HANDLE read_end = nullptr;
    HANDLE write_end = nullptr;
    // Null security attributes make both ends non-inheritable, so a child does not inherit the
    // writing end and hold off the drain's end.
    if (!CreatePipe(&read_end, &write_end, nullptr, 0)) return false;
    reader = read_end;
    writer = write_end;
    return true;
}

std::size_t StandardErrorCapture::read_some(NativeFile file, char* buffer, std::size_t size) {
    DWORD got = 0;
    // Once the last writing handle is closed, ReadFile fails with a broken pipe, so the ordinary
    // end arrives here as a failure.
    if (!ReadFile(file, buffer, static_cast<DWORD>(size), &got, nullptr)) return 0;
    return got;
}

void StandardErrorCapture::write_all(NativeFile file, std::string_view bytes) {
    while (!bytes.empty()) {
        DWORD written = 0;
        if (!WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) ||
            written == 0) {
            return;
        }
        bytes.remove_prefix(written);
    }
}

void StandardErrorCapture::close_file(NativeFile file) { CloseHandle(file); }

}  // namespace tovel_mira::test
