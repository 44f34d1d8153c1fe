/*
 * Bounds a wait with a real-time timer whose SIGALRM ends the process with the stored failure;
 * `armed` tells whether previousAlarm holds a handler to put back.
 */
#include "app/qt/deadline.h"

#include <sys/time.h>

#include <atomic>
#include <csignal>

#include "app/qt/fatal_end.h"

namespace {

std::atomic<ToolkitFailure> deadlineFailure{ToolkitFailure::NoFailure};
struct sigaction previousAlarm;
bool armed = false;

void OnDeadline(int) {
    EndWithFailure(deadlineFailure.load());
}

}  // namespace

void SetDeadline(int32_t milliseconds, ToolkitFailure failure) {
    deadlineFailure.store(failure);
    struct sigaction sa {};
    sa.sa_handler = OnDeadline;
    sigemptyset(&sa.sa_mask);
    // Set again, the deadline keeps the handler from before the first.
    sigaction(SIGALRM, &sa, armed ? nullptr : &previousAlarm);
    armed = true;
    itimerval timer{};
    timer.it_value.tv_sec = milliseconds / 1000;
    // 2500 ms becomes 2 s and 500000 µs, as tv_usec must stay below a million.
    timer.it_value.tv_usec = static_cast<suseconds_t>(milliseconds % 1000) * 1000;
    setitimer(ITIMER_REAL, &timer, nullptr);
}

void CancelDeadline() {
    const itimerval off{};
    // Stopped before the handler goes back, or a late alarm could reach the previous action, by
    // default the process's end.
    setitimer(ITIMER_REAL, &off, nullptr);
    if (armed) sigaction(SIGALRM, &previousAlarm, nullptr);
    armed = false;
    deadlineFailure.store(ToolkitFailure::NoFailure);
}
