#pragma once
// Connecting to a Unix socket with a time limit: a listener that never takes the connection
// (its queue full) holds the caller no longer than its deadline.

#include <chrono>
#include <string>

using SocketDeadline = std::chrono::steady_clock::time_point;
// A deadline that never comes: the connection is waited for as long as it takes.
inline constexpr SocketDeadline NoSocketDeadline = SocketDeadline::max();

// Connects to the Unix socket at `path`, a listener whose queue is full being asked again
// until `deadline`. Returns the descriptor, blocking and close-on-exec, or -1 with errno set:
// ETIMEDOUT when the deadline passed, ENAMETOOLONG for a path that no socket address holds,
// else connect's own.
int ConnectUnixSocket(const std::string& path, SocketDeadline deadline);
