#include "app/qt/qt_messages.h"

#include <QString>
#include <QtGlobal>
#include <cstdio>
#include <cstring>

#include "app/qt/display_socket.h"
#include "app/qt/fatal_end.h"
#include "app/qt/qt_message_budget.h"
#include "app/qt/termination_signals.h"

namespace {

QtMessageHandler previousHandler = nullptr;
bool routing = false;
QtMessageBudget budget;

// The platform plugins' words for a connection that is gone; each plugin ends the process
// right after saying so. Qt's Wayland plugin can say it from two threads at once.
bool ReportsLostDisplay(const QString& message) {
    return message.startsWith(QLatin1String("The X11 connection broke")) ||
           message.startsWith(QLatin1String("The Wayland connection broke")) ||
           message.startsWith(QLatin1String("The Wayland connection experienced a fatal error"));
}

// Qt goes on after a thread of its own could not start, and then waits for that thread for
// ever (the D-Bus connection's, under a tight memory limit).
bool ReportsThreadFailure(const QString& message) {
    return message.startsWith(QLatin1String("QThread::start: Thread creation error"));
}

void OnQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (ReportsThreadFailure(message)) EndWithFailure(ToolkitFailure::Thread);
    // Qt speaks of a display that has just gone in words of its own (in start-up, and of the
    // shared memory it could not get), and may crash right after: the socket tells. Its
    // platform plugin's messages wait for the socket to close, the others do not.
    const bool fromPlatform =
        context.category != nullptr && std::strncmp(context.category, "qt.qpa.", 7) == 0;
    const int wait = fromPlatform || !CloseRequestsTaken() ? DisplayClosingWaitMs : 0;
    if (ReportsLostDisplay(message) || DisplaySocketClosed(wait)) EndOnLostDisplay();
    // A fatal message is Qt's last: it aborts right after.
    if (type != QtFatalMsg &&
        !budget.Pass(context.category != nullptr ? context.category : "", message.toStdString()))
        return;
    if (previousHandler != nullptr) {
        previousHandler(type, context, message);
    } else {
        std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
    }
}

}  // namespace

void RouteQtMessages() {
    if (routing) return;
    previousHandler = qInstallMessageHandler(OnQtMessage);
    routing = true;
}

void RestoreQtMessages() {
    if (!routing) return;
    qInstallMessageHandler(previousHandler);
    routing = false;
    if (const int64_t withheld = budget.Finish(); withheld > 0)
        std::fprintf(stderr, "polyhedra: %lld more message%s from Qt not shown\n",
                     static_cast<long long>(withheld), withheld == 1 ? "" : "s");
}
