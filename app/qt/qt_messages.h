#pragma once
// Qt's messages, read for the failures Qt reports in words and then does not end on well, and
// kept to a few lines.

// Routes Qt's messages: the xcb or Wayland plugin's report of a broken connection, and any
// message while the watched display socket is closed (display_socket.h), end the process
// through EndOnLostDisplay; Qt's report of a thread it could not start ends it with
// ToolkitFailure::Thread; every other message goes to Qt's own handler, as it would without
// this, within a budget (qt_message_budget.h): the first of a few kinds, the rest counted.
void RouteQtMessages();
// Qt's handler again; when messages were left out, one line says how many.
void RestoreQtMessages();
