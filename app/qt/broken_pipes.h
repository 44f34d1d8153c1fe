#pragma once
// SIGPIPE, ignored while the program talks to a display.
//
// Xlib and Qt's xcb plugin write to the display's socket without holding the signal back, so a
// server gone between their poll and their write would end the process by SIGPIPE; ignored,
// the write fails, and the connection's end is reported as the display's loss.

// Ignores SIGPIPE until RestoreBrokenPipes puts back what was there before.
void IgnoreBrokenPipes();
void RestoreBrokenPipes();
