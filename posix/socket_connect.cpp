#include "posix/socket_connect.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstring>

namespace {

using Clock = std::chrono::steady_clock;

// How often a Unix listener whose queue is full is asked again: the kernel gives a
// non-blocking connect no way to wait for room.
constexpr int RetryMs = 10;

// Milliseconds to `deadline` for poll: 0 when it has passed, -1 (no limit) for none.
int MillisecondsLeft(SocketDeadline deadline) {
    if (deadline == NoSocketDeadline) return -1;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return static_cast<int>(std::clamp<long long>(left, 0, INT_MAX));
}

// The connection in progress on `fd` made or failed before `deadline`.
bool AwaitConnection(int fd, SocketDeadline deadline) {
    for (;;) {
        pollfd p{fd, POLLOUT, 0};
        const int n = poll(&p, 1, MillisecondsLeft(deadline));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) {
            errno = ETIMEDOUT;
            return false;
        }
        int error = 0;
        socklen_t size = sizeof error;
        if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0) return false;
        errno = error;
        return error == 0;
    }
}

// A pause before asking a full queue again; false when the deadline has passed.
bool PauseBeforeRetry(SocketDeadline deadline) {
    const int left = MillisecondsLeft(deadline);
    if (left == 0) {
        errno = ETIMEDOUT;
        return false;
    }
    const int ms = left < 0 ? RetryMs : std::min(left, RetryMs);
    const timespec pause{0, static_cast<long>(ms) * 1000000L};
    nanosleep(&pause, nullptr);
    return true;
}

bool Connect(int fd, const sockaddr* address, socklen_t length, SocketDeadline deadline) {
    for (;;) {
        if (connect(fd, address, length) == 0) return true;
        if (errno == EINPROGRESS) return AwaitConnection(fd, deadline);
        if (errno == EAGAIN) {
            if (!PauseBeforeRetry(deadline)) return false;
            continue;
        }
        if (errno != EINTR) return false;
    }
}

int ConnectSocket(int family, const sockaddr* address, socklen_t length, SocketDeadline deadline) {
    const int fd = socket(family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return -1;
    const int flags = fcntl(fd, F_GETFL);
    if (!Connect(fd, address, length, deadline) || flags < 0 ||
        fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        const int error = errno;
        close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

}  // namespace

int ConnectUnixSocket(const std::string& path, SocketDeadline deadline) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.empty()) {
        errno = ENOENT;
        return -1;
    }
    if (path.size() >= sizeof address.sun_path) {
        errno = ENAMETOOLONG;
        return -1;
    }
    std::memcpy(address.sun_path, path.data(), path.size());
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size() + 1);
    return ConnectSocket(AF_UNIX, reinterpret_cast<const sockaddr*>(&address), length, deadline);
}
