// Loaded into polyhedra-render with LD_PRELOAD: a file system with no unnamed temporary files,
// as some have (O_TMPFILE is "Operation not supported"). Every file system of the test
// machines has them, so the tool's other way, a hidden temporary name, is reached through this.
// Where POLYHEDRA_TEST_MADE names a file, the permission bits each hidden temporary file has
// as it is made are appended to it, one octal number a line.

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

namespace {

void NoteMade(const char* path, int fd) {
    const char* note = std::getenv("POLYHEDRA_TEST_MADE");
    const char* base = std::strrchr(path, '/');
    base = base == nullptr ? path : base + 1;
    struct stat st {};
    if (note == nullptr || std::strncmp(base, ".polyhedra-", 11) != 0 || fstat(fd, &st) != 0)
        return;
    const unsigned bits = st.st_mode & 07777;
    const char line[] = {char('0' + ((bits >> 9) & 7)), char('0' + ((bits >> 6) & 7)),
                         char('0' + ((bits >> 3) & 7)), char('0' + (bits & 7)), '\n'};
    const auto log = static_cast<int>(
        syscall(SYS_openat, AT_FDCWD, note, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600));
    if (log < 0) return;
    if (write(log, line, sizeof line) < 0) {
        // The test finds the line missing.
    }
    close(log);
}

}  // namespace

extern "C" {

int openat(int dir, const char* path, int flags, ...) {
    if ((flags & O_TMPFILE) == O_TMPFILE) {
        errno = EOPNOTSUPP;
        return -1;
    }
    mode_t mode = 0;
    if ((flags & O_CREAT) != 0) {
        va_list args;
        va_start(args, flags);
        mode = va_arg(args, mode_t);
        va_end(args);
    }
    const int fd = static_cast<int>(syscall(SYS_openat, dir, path, flags, mode));
    if (fd >= 0 && (flags & O_CREAT) != 0) NoteMade(path, fd);
    return fd;
}

int openat64(int dir, const char* path, int flags, ...) __attribute__((alias("openat")));

}  // extern "C"
