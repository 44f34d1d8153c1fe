#pragma once
// SIGTERM, SIGINT and SIGHUP: the ends a user or the session asks for.

// Until TakeCloseRequests they end the process at once, as they would without the program (its
// status tells which), whatever start-up is waiting in; from then on each sets a flag that the
// main loop reads as a close request.
void CatchTerminationSignals();
void TakeCloseRequests();
void RestoreTerminationSignals();
// Whether TakeCloseRequests has been called since CatchTerminationSignals: start-up is over.
bool CloseRequestsTaken();
// Whether a termination signal arrived since the last call that returned true.
bool TakeTerminationRequest();
