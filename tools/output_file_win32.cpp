// OutputFile on Windows, through the C runtime's descriptors over Win32 handles, names in UTF-8
// turned to UTF-16 for the wide-character file functions. Where it differs from the POSIX
// rules: only "-" is a descriptor; a symbolic link (a reparse point) is written in place
// through Windows' own open, as a device such as NUL or CON and a named pipe are; a file that
// cannot be opened for writing (read-only, or denied) or for deletion (held open by another
// program that does not share it) is refused and left as it is, before anything is made; a
// replaced file keeps its attributes and security (ReplaceFileW), a new one gets the folder's.
// The temporary file is a short name beside the file, so that names up to the system's limit
// work.

// clang-format off
#include <windows.h>  // first: the other Windows headers build on it
// clang-format on
#include <fcntl.h>
#include <io.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/win32/wide_text.h"
#include "tools/output_file.h"

const char FileHelp[] =
    "A FILE of - is standard output, written as it is. Other names are opened as Windows\n"
    "opens them, with the same permissions: a symbolic link's target, a device such as\n"
    "NUL or a pipe is written in place; a regular file is replaced once the new one is\n"
    "complete, keeping its attributes and security, and one you may not write (read-only\n"
    "or denied) or that another program holds open is refused. --gif is not available\n"
    "on Windows.\n";

namespace {

constexpr int Stdout = 1;

// The command line is read in UTF-16 and kept in UTF-8 (wmain), and so are the names.
std::wstring Wide(const std::string& text) {
    return Widen(text);
}

// The errno that reads as `code` does, for the one message format of both systems.
int Errno(DWORD code) {
    switch (code) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_BAD_NETPATH:
            return ENOENT;
        case ERROR_ACCESS_DENIED:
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

// What a failed call's `code` says, for the one message format of both systems: the system's
// own words where no errno says it (a file another program holds, a name Windows does not
// take), else the errno's.
std::string Reason(DWORD code) {
    switch (code) {
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
            return "in use by another program";
        case ERROR_INVALID_NAME:
            return "not a valid file name";
        default:
            return std::strerror(Errno(code));
    }
}

// The temporary files being written, for a console event that ends the program to remove.
// Claimed and freed by the main thread only; the handler, on a thread of its own, reads them.
struct PendingFile {
    wchar_t path[32768];  // the longest path Windows takes
    volatile LONG used;
};
PendingFile pendingFiles[2];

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

// Whether `attributes` (GetFileAttributesW's) are those of a symbolic link or another reparse
// point; INVALID_FILE_ATTRIBUTES, all bits set, is no attributes found, not a link.
bool IsLink(DWORD attributes) {
    return attributes != INVALID_FILE_ATTRIBUTES &&
           (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

// What opening an existing `name` for writing found: a descriptor to write in place (a device,
// a pipe, or the target of a symbolic link), a file on disk to be replaced, or an error.
enum class Found { InPlace, Replace, Error };

// A file on disk is opened for deletion too, as replacing it takes: a file another program
// holds open without sharing deletion is refused here, before anything is made.
Found OpenExisting(const std::wstring& name, DWORD attributes, int& fd, std::string& why) {
    const bool link = IsLink(attributes);
    // Read-only is refused to every caller, as CreateFileW refuses it (wine run by root would
    // open it).
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0) {
        why = std::strerror(EACCES);
        return Found::Error;
    }
    const bool onDisk = attributes != INVALID_FILE_ATTRIBUTES && !link;
    const HANDLE handle =
        CreateFileW(name.c_str(), GENERIC_WRITE | (onDisk ? DELETE : 0),
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                    link ? OPEN_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        // A device name such as NUL has no attributes to find; a file that is not there is new.
        const DWORD code = GetLastError();
        if (code == ERROR_FILE_NOT_FOUND && attributes == INVALID_FILE_ATTRIBUTES)
            return Found::Replace;
        why = Reason(code);
        return Found::Error;
    }
    if (GetFileType(handle) == FILE_TYPE_DISK && !link) {
        CloseHandle(handle);
        return Found::Replace;
    }
    fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_BINARY | _O_WRONLY);
    if (fd >= 0) return Found::InPlace;
    CloseHandle(handle);
    why = std::strerror(EMFILE);
    return Found::Error;
}

// The folder part of `name`, with its separator, or "" for the current folder.
std::string FolderOf(const std::string& name) {
    const size_t separator = name.find_last_of("\\/:");
    return separator == std::string::npos ? std::string() : name.substr(0, separator + 1);
}

// A new file beside `target`, shared for deletion so that the console handler can remove it
// while it is open. Sets `temporary`; -1 with `why` set on failure.
int CreateTemporaryBeside(const std::string& target, std::string& temporary, std::string& why) {
    static unsigned counter = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporary = FolderOf(target) + ".polyhedra-" + std::to_string(GetCurrentProcessId()) + "-" +
                    std::to_string(counter++) + ".tmp";
        const HANDLE handle = CreateFileW(Wide(temporary).c_str(), GENERIC_WRITE, FILE_SHARE_DELETE,
                                          nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle == INVALID_HANDLE_VALUE) {
            if (GetLastError() == ERROR_FILE_EXISTS) continue;
            why = Reason(GetLastError());
            break;
        }
        const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_BINARY | _O_WRONLY);
        if (fd >= 0) return fd;
        CloseHandle(handle);
        DeleteFileW(Wide(temporary).c_str());
        why = std::strerror(EMFILE);
        break;
    }
    temporary.clear();
    return -1;
}

// Moves `from` over `to`: an existing file is replaced keeping its attributes and security.
bool MoveIntoPlace(const std::string& from, const std::string& to, std::string& why) {
    const std::wstring source = Wide(from), target = Wide(to);
    if (GetFileAttributesW(target.c_str()) != INVALID_FILE_ATTRIBUTES &&
        ReplaceFileW(target.c_str(), source.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS,
                     nullptr, nullptr))
        return true;
    if (MoveFileExW(source.c_str(), target.c_str(),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return true;
    why = Reason(GetLastError());
    return false;
}

}  // namespace

bool OutputFile::Open(const std::string& name, std::string& error) {
    name_ = name;
    buffer_.reserve(BufferSize);
    if (name == "-") {
        // Pictures are bytes: no CR before each LF, no end at a 0x1A.
        if (_setmode(Stdout, _O_BINARY) == -1) return Fail(error, errno);
        way_ = Way::Descriptor;
        fd_ = Stdout;
        return true;
    }
    const std::wstring wide = Wide(name);
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) &&
        !(attributes & FILE_ATTRIBUTE_REPARSE_POINT))
        return Fail(error, EISDIR);
    std::string why;
    switch (OpenExisting(wide, attributes, fd_, why)) {
        case Found::InPlace:
            way_ = Way::InPlace;
            emptyFirst_ = IsLink(attributes);  // a file on disk
            return true;
        case Found::Error:
            return Fail(error, why);
        case Found::Replace:
            break;
    }
    way_ = attributes == INVALID_FILE_ATTRIBUTES ? Way::NewFile : Way::Replacement;
    fd_ = CreateTemporaryBeside(name, temporary_, why);
    if (fd_ < 0) return Fail(error, why);
    pendingSlot_ = Track(Wide(temporary_));
    final_ = name;
    return true;
}

void OutputFile::Flush() {
    if (emptyFirst_ && !buffer_.empty() && error_ == 0) {
        emptyFirst_ = false;
        if (_chsize(fd_, 0) != 0) error_ = errno;
    }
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
    if (way_ == Way::Descriptor) {
        fd_ = -1;
        return true;
    }
    // A new content reaches the disk before the name does.
    if (way_ != Way::InPlace && _commit(fd_) != 0) return Fail(error, errno);
    const int status = _close(fd_);
    fd_ = -1;
    if (status != 0) return Fail(error, errno);
    return way_ == Way::InPlace || PutInPlace(error);
}

bool OutputFile::PutInPlace(std::string& error) {
    std::string why;
    if (!MoveIntoPlace(temporary_, final_, why)) return Fail(error, why);
    temporary_.clear();
    Untrack(pendingSlot_);
    pendingSlot_ = -1;
    return true;
}

void OutputFile::Discard() {
    if (fd_ >= 0 && way_ != Way::Descriptor) _close(fd_);
    fd_ = -1;
    if (!temporary_.empty()) DeleteFileW(Wide(temporary_).c_str());
    temporary_.clear();
    Untrack(pendingSlot_);
    pendingSlot_ = -1;
}

bool IsStandardOutput(const std::string& name) {
    return name == "-";
}

// The C runtime keeps descriptors 0, 1 and 2 for the standard streams whether they are open or
// not, and a write to a closed one fails; there is no SIGPIPE. A console shows the messages'
// UTF-8 as UTF-8 while the program runs.
void PrepareStandardStreams() {
    static const UINT previous = GetConsoleOutputCP();
    if (previous != 0 && previous != CP_UTF8 && SetConsoleOutputCP(CP_UTF8))
        std::atexit([] { SetConsoleOutputCP(previous); });
}

void RemoveTemporaryFilesOnSignals() {
    SetConsoleCtrlHandler(RemovePendingFiles, TRUE);
}
