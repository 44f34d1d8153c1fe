#include "app/qt/process_hooks.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QString>
#include <QtGlobal>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "app/failure.h"

namespace {

std::atomic<bool> terminationRequested{false};
struct sigaction previousTerm, previousInt;

QtMessageHandler previousHandler = nullptr;
bool routing = false;

// A directory, not a link to one, of ours and closed to everyone else.
bool UsableRuntimeDirectory(const char* path) {
    struct stat st;
    return path != nullptr && path[0] == '/' && lstat(path, &st) == 0 && S_ISDIR(st.st_mode) &&
           st.st_uid == geteuid() && (st.st_mode & 0777) == 0700;
}

// One directory per user, kept between runs: a run that is killed leaves nothing behind, and
// one that ends has nothing to remove. Only when someone else holds that name does a run make
// a fresh one.
std::optional<std::string> PrivateDirectoryIn(const std::string& parent) {
    std::string path = parent + "/polyhedra-runtime-" + std::to_string(geteuid());
    mkdir(path.c_str(), 0700);
    if (UsableRuntimeDirectory(path.c_str())) return path;
    path += "-XXXXXX";
    if (mkdtemp(path.data()) != nullptr && UsableRuntimeDirectory(path.c_str())) return path;
    return std::nullopt;
}

void OnTerminationSignal(int) {
    terminationRequested.store(true);
}

// The platform plugins' words for a connection that is gone; each plugin ends the process
// right after saying so. Qt's Wayland plugin can say it from two threads at once.
bool ReportsLostDisplay(const QString& message) {
    return message.startsWith(QLatin1String("The X11 connection broke")) ||
           message.startsWith(QLatin1String("The Wayland connection broke")) ||
           message.startsWith(QLatin1String("The Wayland connection experienced a fatal error"));
}

void OnQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (ReportsLostDisplay(message)) EndOnLostDisplay();
    if (previousHandler != nullptr) {
        previousHandler(type, context, message);
    } else {
        std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
    }
}

}  // namespace

bool PrepareRuntimeDirectory() {
    if (UsableRuntimeDirectory(std::getenv("XDG_RUNTIME_DIR"))) return true;
    const char* tmp = std::getenv("TMPDIR");
    for (const char* parent : {tmp != nullptr && tmp[0] == '/' ? tmp : "/tmp", "/tmp"}) {
        const std::optional<std::string> path = PrivateDirectoryIn(parent);
        if (path) {
            setenv("XDG_RUNTIME_DIR", path->c_str(), 1);
            return true;
        }
    }
    return false;
}

void CatchTerminationSignals() {
    struct sigaction sa {};
    sa.sa_handler = OnTerminationSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &sa, &previousTerm);
    sigaction(SIGINT, &sa, &previousInt);
}

void RestoreTerminationSignals() {
    sigaction(SIGTERM, &previousTerm, nullptr);
    sigaction(SIGINT, &previousInt, nullptr);
}

bool TakeTerminationRequest() {
    return terminationRequested.exchange(false);
}

void RouteQtMessages() {
    if (routing) return;
    previousHandler = qInstallMessageHandler(OnQtMessage);
    routing = true;
}

void RestoreQtMessages() {
    if (!routing) return;
    qInstallMessageHandler(previousHandler);
    routing = false;
}

void EndOnLostDisplay() {
    // The first caller speaks and ends the process; any other waits for that end.
    static std::atomic_flag ending = ATOMIC_FLAG_INIT;
    if (ending.test_and_set()) {
        for (;;) pause();
    }
    const char* const text = kFailureTexts[static_cast<int32_t>(ToolkitFailure::kLostDisplay)];
    for (const char* part : {"polyhedra: ", text, "\n"}) {
        if (write(STDERR_FILENO, part, std::strlen(part)) < 0) break;  // nothing more can be said
    }
    _exit(1);
}
