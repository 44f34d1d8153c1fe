// OutputFile on Windows, through the C runtime's descriptors over Win32 handles. Where it
// differs from the POSIX rules: names are not followed through links (replacing a link replaces
// the link), a device such as NUL or CON and a named pipe are written in place, and a replaced
// file keeps its attributes and security (ReplaceFileW), a new one gets the folder's.

// clang-format off
#include <windows.h>  // first: the other Windows headers build on it
// clang-format on
#include <fcntl.h>
#include <io.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "tools/output_file.h"

namespace {

constexpr int kStdout = 1;

// The command line comes in the ANSI code page, and so do the names built from it.
std::wstring Wide(const std::string& text) {
    const int size = static_cast<int>(text.size());
    const int length = MultiByteToWideChar(CP_ACP, 0, text.data(), size, nullptr, 0);
    std::wstring wide(static_cast<size_t>(length > 0 ? length : 0), L'\0');
    if (length > 0) MultiByteToWideChar(CP_ACP, 0, text.data(), size, wide.data(), length);
    return wide;
}

// The errno that reads as `code` does, for the one message format of both systems.
int Errno(DWORD code) {
    switch (code) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_NAME:
        case ERROR_BAD_NETPATH:
            return ENOENT;
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
        case ERROR_WRITE_PROTECT:
            return EACCES;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            return ENOSPC;
        case ERROR_FILENAME_EXCED_RANGE:
            return ENAMETOOLONG;
        case ERROR_BROKEN_PIPE:
        case ERROR_NO_DATA:
            return EPIPE;
        case ERROR_NOT_ENOUGH_MEMORY:
        case ERROR_OUTOFMEMORY:
            return ENOMEM;
        default:
            return EIO;
    }
}

// The temporary files being written, for a console event that ends the program to remove.
// Claimed and freed by the main thread only; the handler, on a thread of its own, reads them.
struct PendingFile {
    wchar_t path[MAX_PATH];
    volatile LONG used;
};
PendingFile pendingFiles[4];

BOOL WINAPI RemovePendingFiles(DWORD) {
    for (const PendingFile& file : pendingFiles) {
        if (file.used) DeleteFileW(file.path);
    }
    return FALSE;  // the next handler, in the end the system's, ends the program
}

int Track(const std::wstring& path) {
    for (int slot = 0; slot < static_cast<int>(std::size(pendingFiles)); ++slot) {
        PendingFile& file = pendingFiles[slot];
        if (file.used || path.size() >= std::size(file.path)) continue;
        std::memcpy(file.path, path.c_str(), (path.size() + 1) * sizeof(wchar_t));
        file.used = 1;
        return slot;
    }
    return -1;
}

void Untrack(int slot) {
    if (slot >= 0) pendingFiles[slot].used = 0;
}

// A descriptor for the device or pipe `name` names, written in place; -1 when it names a file
// on disk, a folder or nothing that can be opened so (then it is written as a file).
int OpenInPlace(const std::wstring& name) {
    const HANDLE handle =
        CreateFileW(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return -1;
    if (GetFileType(handle) != FILE_TYPE_DISK) {
        const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_BINARY | _O_WRONLY);
        if (fd >= 0) return fd;
    }
    CloseHandle(handle);
    return -1;
}

// A new file beside `target`, shared for deletion so that the console handler can remove it
// while it is open. Sets `temporary`; -1 with errno set on failure.
int CreateTemporary(const std::string& target, std::string& temporary) {
    static unsigned counter = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporary = target + "." + std::to_string(GetCurrentProcessId()) + "-" +
                    std::to_string(counter++) + ".tmp";
        const HANDLE handle = CreateFileW(Wide(temporary).c_str(), GENERIC_WRITE, FILE_SHARE_DELETE,
                                          nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle == INVALID_HANDLE_VALUE) {
            if (GetLastError() == ERROR_FILE_EXISTS) continue;
            errno = Errno(GetLastError());
            break;
        }
        const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_BINARY | _O_WRONLY);
        if (fd >= 0) return fd;
        CloseHandle(handle);
        DeleteFileW(Wide(temporary).c_str());
        errno = EMFILE;
        break;
    }
    temporary.clear();
    return -1;
}

// Moves `from` over `to`: an existing file is replaced keeping its attributes and security.
bool MoveIntoPlace(const std::string& from, const std::string& to, int& err) {
    const std::wstring source = Wide(from), target = Wide(to);
    if (GetFileAttributesW(target.c_str()) != INVALID_FILE_ATTRIBUTES &&
        ReplaceFileW(target.c_str(), source.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS,
                     nullptr, nullptr))
        return true;
    if (MoveFileExW(source.c_str(), target.c_str(),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return true;
    err = Errno(GetLastError());
    return false;
}

}  // namespace

bool OutputFile::Open(const std::string& name, std::string& error) {
    name_ = name;
    buffer_.reserve(kBufferSize);
    if (name == "-") {
        // Pictures are bytes: no CR before each LF, no end at a 0x1A.
        if (_setmode(kStdout, _O_BINARY) == -1) return Fail(error, errno);
        fd_ = kStdout;
        return true;
    }
    const std::wstring wide = Wide(name);
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
        return Fail(error, EISDIR);
    fd_ = OpenInPlace(wide);
    if (fd_ >= 0) {
        ownFd_ = true;
        return true;
    }
    fd_ = CreateTemporary(name, temporary_);
    if (fd_ < 0) return Fail(error, errno);
    ownFd_ = true;
    pendingSlot_ = Track(Wide(temporary_));
    final_ = name;
    return true;
}

void OutputFile::Flush() {
    size_t done = 0;
    while (done < buffer_.size() && error_ == 0) {
        const int n =
            _write(fd_, buffer_.data() + done, static_cast<unsigned>(buffer_.size() - done));
        if (n <= 0) {
            error_ = n < 0 ? errno : ENOSPC;  // a disk file that takes nothing is full
            break;
        }
        done += static_cast<size_t>(n);
    }
    buffer_.clear();
}

bool OutputFile::Commit(std::string& error) {
    if (fd_ < 0) return Fail(error, EBADF);
    Flush();
    if (error_ != 0) return Fail(error, error_);
    if (!temporary_.empty()) {
        // The data reaches the disk before the name does.
        if (_commit(fd_) != 0) return Fail(error, errno);
        const int status = _close(fd_);
        fd_ = -1;
        if (status != 0) return Fail(error, errno);
        int err = 0;
        if (!MoveIntoPlace(temporary_, final_, err)) return Fail(error, err);
        temporary_.clear();
        Untrack(pendingSlot_);
        pendingSlot_ = -1;
        return true;
    }
    if (ownFd_) {
        const int status = _close(fd_);
        fd_ = -1;
        if (status != 0) return Fail(error, errno);
    }
    fd_ = -1;
    return true;
}

void OutputFile::Discard() {
    if (fd_ >= 0 && ownFd_) _close(fd_);
    fd_ = -1;
    if (!temporary_.empty()) DeleteFileW(Wide(temporary_).c_str());
    temporary_.clear();
    Untrack(pendingSlot_);
    pendingSlot_ = -1;
}

// The C runtime keeps descriptors 0, 1 and 2 for the standard streams whether they are open or
// not, and a write to a closed one fails; there is no SIGPIPE.
void PrepareStandardStreams() {}

void RemoveTemporaryFilesOnSignals() {
    SetConsoleCtrlHandler(RemovePendingFiles, TRUE);
}
