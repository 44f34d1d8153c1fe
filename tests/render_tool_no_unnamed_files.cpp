// Loaded into polyhedra-render with LD_PRELOAD: a file system with no unnamed temporary files,
// as some have (O_TMPFILE is "Operation not supported"). Every file system of the test
// machines has them, so the tool's other way, a hidden temporary name, is reached through this.

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>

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
    return static_cast<int>(syscall(SYS_openat, dir, path, flags, mode));
}

int openat64(int dir, const char* path, int flags, ...) __attribute__((alias("openat")));

}  // extern "C"
