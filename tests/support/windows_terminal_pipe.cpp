/*
 * Builds both ends of a one-way pipe in one process: create the server, open the client by name,
 * then confirm the connection. Once created, server stays set even if a later step fails.
 */
#include "support/windows_terminal_pipe.h"

namespace tovel_mira::test {

// The server's buffer holds what a child writes while nobody reads.
Result<HANDLE, std::string> terminal_pipe(HANDLE& server) {
    static unsigned counter = 0;
    // Process 1234's first call gets msys-1234-pty0-to-master; the counter keeps later names
    // distinct.
    const std::wstring name = L"\\\\.\\pipe\\msys-" + std::to_wstring(GetCurrentProcessId()) +
                              L"-pty" + std::to_wstring(counter++) + L"-to-master";
    server = CreateNamedPipeW(name.c_str(), PIPE_ACCESS_INBOUND,
                              PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT, 1, 0, 1 << 16, 0,
                              nullptr);
    if (server == INVALID_HANDLE_VALUE) {
        server = nullptr;
        return fail("cannot create a named pipe: error " + std::to_string(GetLastError()));
    }
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE client =
        CreateFileW(name.c_str(), GENERIC_WRITE, 0, &inheritable, OPEN_EXISTING, 0, nullptr);
    if (client == INVALID_HANDLE_VALUE) {
        return fail("cannot open a named pipe: error " + std::to_string(GetLastError()));
    }
    // The client is already connected by now, so the call normally returns false with
    // ERROR_PIPE_CONNECTED, which counts as success.
    if (!ConnectNamedPipe(server, nullptr) && GetLastError() != ERROR_PIPE_CONNECTED) {
        CloseHandle(client);
        return fail("cannot connect a named pipe: error " + std::to_string(GetLastError()));
    }
    return client;
}

}  // namespace tovel_mira::test
