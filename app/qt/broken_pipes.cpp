/*
 * Swaps the process-wide SIGPIPE action for SIG_IGN and back.
 */
#include "app/qt/broken_pipes.h"

#include <csignal>

namespace {

struct sigaction previousBrokenPipe;
bool brokenPipesIgnored = false;

}  // namespace

void IgnoreBrokenPipes() {
    // A second save would record SIG_IGN as the previous action, and restoring would then leave
    // the signal ignored.
    if (brokenPipesIgnored) return;
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, &previousBrokenPipe);
    brokenPipesIgnored = true;
}

void RestoreBrokenPipes() {
    if (!brokenPipesIgnored) return;
    sigaction(SIGPIPE, &previousBrokenPipe, nullptr);
    brokenPipesIgnored = false;
}
