#pragma once
// The program's icon, from the PNG files embedded at build time.

#include <QIcon>

// Every embedded size, so that the window manager and the task bar each take the one they
// show. Callers must have made the QGuiApplication.
QIcon ProgramIcon();
