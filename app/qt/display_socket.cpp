#include "app/qt/display_socket.h"

#include <poll.h>

#include <array>
#include <atomic>
#include <csignal>

#include "app/qt/fatal_end.h"

namespace {

constexpr std::array CrashSignals{SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
// The highest of these signals, for tables indexed by signal number.
constexpr int SignalSlots = 32;

std::atomic<int> displaySocket{-1};
struct sigaction previousCrash[SignalSlots];

// Whether the peer of socket `fd` has closed it, waiting up to `waitMs` for that.
bool SocketClosed(int fd, int waitMs) {
    if (fd < 0) return false;
    pollfd p{fd, POLLRDHUP, 0};
    return poll(&p, 1, waitMs) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
}

void OnCrash(int sig, siginfo_t* info, void* context) {
    if (SocketClosed(displaySocket.load(), DisplayClosingWaitMs)) EndOnLostDisplay();
    // Not the display: the handler from before takes it, as if this one had never been.
    const struct sigaction& previous = previousCrash[sig];
    sigaction(sig, &previous, nullptr);
    if (info->si_code <= 0) {
        // Sent (kill, raise, abort): sent again, to arrive as this handler returns.
        raise(sig);
    } else if ((previous.sa_flags & SA_SIGINFO) != 0 && previous.sa_sigaction != nullptr) {
        previous.sa_sigaction(sig, info, context);
    }
    // A fault comes again when the faulting instruction runs again, to the handler now set.
}

}  // namespace

void WatchDisplaySocket(int fd) {
    const int before = displaySocket.exchange(fd);
    if ((before >= 0) == (fd >= 0)) return;
    if (fd >= 0) {
        struct sigaction sa {};
        sa.sa_sigaction = OnCrash;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = SA_SIGINFO;
        for (int sig : CrashSignals) sigaction(sig, &sa, &previousCrash[sig]);
    } else {
        for (int sig : CrashSignals) sigaction(sig, &previousCrash[sig], nullptr);
    }
}

bool DisplaySocketClosed(int waitMs) {
    return SocketClosed(displaySocket.load(), waitMs);
}
