// pipe_reader NAME OUT
//
// Reads a named pipe as another program would: makes \\.\pipe\NAME, prints "listening", takes
// one writer and writes what it wrote, to its end, to the file OUT. Exits 1 when the pipe
// cannot be made or read, 2 on bad arguments.

// clang-format off
#include <windows.h>  // first: the other Windows headers build on it
// clang-format on

#include <cstdio>
#include <string>

int wmain(int argc, wchar_t** argv) {
    if (argc != 3) {
        std::fputs("usage: pipe_reader NAME OUT\n", stderr);
        return 2;
    }
    const std::wstring name = std::wstring(L"\\\\.\\pipe\\") + argv[1];
    const HANDLE pipe = CreateNamedPipeW(name.c_str(), PIPE_ACCESS_INBOUND,
                                         PIPE_TYPE_BYTE | PIPE_WAIT, 1, 0, 1 << 16, 0, nullptr);
    if (pipe == INVALID_HANDLE_VALUE) {
        std::fprintf(stderr, "pipe_reader: cannot make the pipe: error %lu\n", GetLastError());
        return 1;
    }
    std::puts("listening");
    std::fflush(stdout);
    if (!ConnectNamedPipe(pipe, nullptr) && GetLastError() != ERROR_PIPE_CONNECTED) {
        std::fprintf(stderr, "pipe_reader: no writer: error %lu\n", GetLastError());
        return 1;
    }
    std::string bytes;
    char buffer[1 << 16];
    DWORD read = 0;
    while (ReadFile(pipe, buffer, sizeof buffer, &read, nullptr) && read > 0)
        bytes.append(buffer, read);
    if (GetLastError() != ERROR_BROKEN_PIPE) {
        std::fprintf(stderr, "pipe_reader: cannot read: error %lu\n", GetLastError());
        return 1;
    }
    FILE* out = _wfopen(argv[2], L"wb");
    if (out == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size() ||
        std::fclose(out) != 0) {
        std::fputs("pipe_reader: cannot write OUT\n", stderr);
        return 1;
    }
    return 0;
}
