#pragma once
// The events and errors of the program's own X connection checked as Xlib takes them from xcb:
// one that answers a request the connection never sent (a sequence number past its last
// request) is a server that has broken the protocol, and ends the process as a lost display
// (EndOnLostDisplay). Xlib would stop at it with four lines of its own and SIGABRT.
//
// The check sits in front of xcb's three calls that hand Xlib an event (xcb_poll_for_event,
// xcb_poll_for_queued_event, xcb_wait_for_event): the program defines them, so that they are
// the ones Xlib's calls reach, and passes every call on to xcb's own. Other connections (Qt's)
// pass unchecked.

// From now on the events of `display` (a Display*) are checked; nullptr: none.
void CheckSequenceNumbers(void* display);
