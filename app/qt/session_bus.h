#pragma once
// The D-Bus session bus, as Qt will look for it.

// With no session bus address set, libdbus would start a bus of its own for the display
// (dbus-launch and a dbus-daemon) that outlives the program. Where the runtime directory holds
// no session bus either, sets the address to one that connects nowhere, so that Qt's features
// that need a bus (accessibility, the desktop's settings) stay off. Callers must call it before the
// runtime directory is changed and before the QGuiApplication is made.
void AvoidBusAutolaunch();
