#pragma once
// The loop's wait to its deadline, apart from the system calls it waits in, so that its
// arithmetic can be tried on a clock of a test's own: the system's timers end a wait a little
// early or late, and messages end it early.

#include <cstdint>

// Calls `wait(ms)` until `now()` (microseconds) reaches `end`, each time with what is left
// rounded up to a whole millisecond, never 0: it never returns before `end`, and with waits
// that last no longer than asked it returns less than a millisecond after it. `wait` returns
// false to end it at once (its wait failed, and it has waited out the time itself).
template <typename Now, typename Wait>
void WaitUntil(int64_t end, Now now, Wait wait) {
    for (int64_t t = now(); t < end; t = now()) {
        if (!wait(static_cast<uint32_t>((end - t + 999) / 1000))) return;
    }
}
