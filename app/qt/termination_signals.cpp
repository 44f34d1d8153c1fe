#include "app/qt/termination_signals.h"

#include <array>
#include <atomic>
#include <csignal>

namespace {

constexpr std::array TerminationSignals{SIGTERM, SIGINT, SIGHUP};
// The highest of these signals, for tables indexed by signal number.
constexpr int SignalSlots = 32;

std::atomic<bool> terminationRequested{false};
std::atomic<bool> closeRequestsTaken{false};
struct sigaction previousTermination[SignalSlots];

// Ends the process by `sig` as its default action would: the signal is blocked while its
// handler runs, so it arrives, with the default action, as the handler returns.
void EndBySignal(int sig) {
    struct sigaction byDefault {};
    byDefault.sa_handler = SIG_DFL;
    sigemptyset(&byDefault.sa_mask);
    sigaction(sig, &byDefault, nullptr);
    raise(sig);
}

void OnTerminationSignal(int sig) {
    if (!closeRequestsTaken.load()) {
        EndBySignal(sig);
        return;
    }
    terminationRequested.store(true);
}

}  // namespace

void CatchTerminationSignals() {
    closeRequestsTaken.store(false);
    struct sigaction sa {};
    sa.sa_handler = OnTerminationSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (int sig : TerminationSignals) sigaction(sig, &sa, &previousTermination[sig]);
}

void TakeCloseRequests() {
    closeRequestsTaken.store(true);
}

void RestoreTerminationSignals() {
    for (int sig : TerminationSignals) sigaction(sig, &previousTermination[sig], nullptr);
    closeRequestsTaken.store(false);
}

bool CloseRequestsTaken() {
    return closeRequestsTaken.load();
}

bool TakeTerminationRequest() {
    return terminationRequested.exchange(false);
}
