#pragma once
// The X display's socket, watched to tell a crash, or Qt's words, caused by the display's end
// from any other.

// How long a crash, or Qt's message, waits for the display's socket to show its end: the
// server's sockets close one by one as it exits, Qt's may go first.
inline constexpr int DisplayClosingWaitMs = 200;

// Watches `fd` until it is called with -1: a crash (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT)
// while the server has closed it is the display's loss, so EndOnLostDisplay; any other crash
// goes on to the handler that was there before.
void WatchDisplaySocket(int fd);
// Whether the server has closed the watched socket, waiting up to `waitMs` for that; false
// when none is watched. Async-signal-safe.
bool DisplaySocketClosed(int waitMs);
