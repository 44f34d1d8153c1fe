// Loaded into polyhedra-render with LD_PRELOAD: fails one allocation, as memory running out
// would, or counts them.
//   POLYHEDRA_FAIL_ALLOCATION=N   the Nth call of the C allocation functions (malloc, calloc,
//                                 realloc, the aligned ones; operator new comes through malloc)
//                                 returns null with ENOMEM, and only that one
//   POLYHEDRA_COUNT_ALLOCATIONS=F at the end, writes the number of calls to the file F
// It hands the allocations on to the C library's own functions. AddressSanitizer replaces the
// allocator itself, so this is not built with it.

#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// The C library's own allocator, under the names it exports for this.
// NOLINTBEGIN(bugprone-reserved-identifier)
extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);
}
// NOLINTEND(bugprone-reserved-identifier)

namespace {

long calls = 0;
long failing = 0;  // 0: none
bool read = false;

// True when this call is to fail. The settings are read at the first call, from the
// environment, which needs no allocation.
bool Fails() {
    if (!read) {
        read = true;
        if (const char* n = std::getenv("POLYHEDRA_FAIL_ALLOCATION"))
            failing = std::strtol(n, nullptr, 10);
    }
    ++calls;
    if (calls == failing) {
        errno = ENOMEM;
        return true;
    }
    return false;
}

__attribute__((destructor)) void WriteCount() {
    const char* file = std::getenv("POLYHEDRA_COUNT_ALLOCATIONS");
    if (file == nullptr) return;
    char text[32];
    const int length = std::snprintf(text, sizeof text, "%ld\n", calls);
    const int fd = open(file, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return;
    if (write(fd, text, static_cast<size_t>(length)) != length) std::abort();
    close(fd);
}

}  // namespace

extern "C" {

void* malloc(size_t size) noexcept {
    return Fails() ? nullptr : __libc_malloc(size);
}

void* calloc(size_t count, size_t size) noexcept {
    return Fails() ? nullptr : __libc_calloc(count, size);
}

void* realloc(void* p, size_t size) noexcept {
    if (size == 0) return __libc_realloc(p, size);
    return Fails() ? nullptr : __libc_realloc(p, size);
}

void* memalign(size_t alignment, size_t size) noexcept {
    return Fails() ? nullptr : __libc_memalign(alignment, size);
}

void* aligned_alloc(size_t alignment, size_t size) noexcept {
    return Fails() ? nullptr : __libc_memalign(alignment, size);
}

int posix_memalign(void** p, size_t alignment, size_t size) noexcept {
    if (Fails()) return ENOMEM;
    *p = __libc_memalign(alignment, size);
    return *p == nullptr ? ENOMEM : 0;
}

}  // extern "C"
