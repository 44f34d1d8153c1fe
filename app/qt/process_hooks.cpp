#include "app/qt/process_hooks.h"

#include <dirent.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <QString>
#include <QtGlobal>
#include <algorithm>
#include <array>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "app/failure.h"

namespace {

constexpr std::array TerminationSignals{SIGTERM, SIGINT, SIGHUP};
constexpr std::array CrashSignals{SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
// The highest of all these signals, for tables indexed by signal number.
constexpr int SignalSlots = 32;

std::atomic<bool> terminationRequested{false};
std::atomic<bool> closeRequestsTaken{false};
struct sigaction previousTermination[SignalSlots];

struct sigaction previousBrokenPipe;
bool brokenPipesIgnored = false;

std::atomic<int> displaySocket{-1};
struct sigaction previousCrash[SignalSlots];

std::atomic<ToolkitFailure> deadlineFailure{ToolkitFailure::NoFailure};
struct sigaction previousAlarm;

QtMessageHandler previousHandler = nullptr;
bool routing = false;

// How long a crash, or Qt's message, waits for the display's socket to show its end: the
// server's sockets close one by one as it exits, Qt's may go first.
constexpr int ClosingWaitMs = 200;

// A directory, not a link to one, of ours and closed to everyone else.
bool UsableRuntimeDirectory(const char* path) {
    struct stat st;
    return path != nullptr && path[0] == '/' && lstat(path, &st) == 0 && S_ISDIR(st.st_mode) &&
           st.st_uid == geteuid() && (st.st_mode & 0777) == 0700;
}

// A directory that an earlier run made beside a usual name someone else holds:
// `usual`-XXXXXX in `parent`.
std::optional<std::string> EarlierFallbackIn(const std::string& parent, const std::string& usual) {
    DIR* dir = opendir(parent.c_str());
    if (dir == nullptr) return std::nullopt;
    const std::string prefix = usual + "-";
    std::optional<std::string> found;
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.size() != prefix.size() + 6 || name.rfind(prefix, 0) != 0) continue;
        const std::string path = parent + "/" + name;
        if (UsableRuntimeDirectory(path.c_str())) {
            found = path;
            break;
        }
    }
    closedir(dir);
    return found;
}

// One directory per user, kept between runs: a run that is killed leaves nothing behind, and
// one that ends has nothing to remove. When someone else holds that name, the first run makes
// one with a fresh name beside it and every later run takes that one again.
std::optional<std::string> PrivateDirectoryIn(const std::string& parent) {
    const std::string usual = "polyhedra-runtime-" + std::to_string(geteuid());
    std::string path = parent + "/" + usual;
    mkdir(path.c_str(), 0700);
    if (UsableRuntimeDirectory(path.c_str())) return path;
    if (std::optional<std::string> earlier = EarlierFallbackIn(parent, usual)) return earlier;
    path += "-XXXXXX";
    if (mkdtemp(path.data()) != nullptr && UsableRuntimeDirectory(path.c_str())) return path;
    return std::nullopt;
}

// Ends the process by `sig` as its default action would: the signal is blocked while its
// handler runs, so it arrives, with the default action, as the handler returns.
void EndBySignal(int sig) {
    struct sigaction byDefault {};
    byDefault.sa_handler = SIG_DFL;
    sigemptyset(&byDefault.sa_mask);
    sigaction(sig, &byDefault, nullptr);
    raise(sig);
}

void OnTerminationSignal(int sig) {
    if (!closeRequestsTaken.load()) {
        EndBySignal(sig);
        return;
    }
    terminationRequested.store(true);
}

// Whether the peer of socket `fd` has closed it, waiting up to `waitMs` for that.
bool SocketClosed(int fd, int waitMs) {
    if (fd < 0) return false;
    pollfd p{fd, POLLRDHUP, 0};
    return poll(&p, 1, waitMs) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
}

void OnCrash(int sig, siginfo_t* info, void* context) {
    if (SocketClosed(displaySocket.load(), ClosingWaitMs)) EndOnLostDisplay();
    // Not the display: the handler from before takes it, as if this one had never been.
    const struct sigaction& previous = previousCrash[sig];
    sigaction(sig, &previous, nullptr);
    if (info->si_code <= 0) {
        // Sent (kill, raise, abort): sent again, to arrive as this handler returns.
        raise(sig);
    } else if ((previous.sa_flags & SA_SIGINFO) != 0 && previous.sa_sigaction != nullptr) {
        previous.sa_sigaction(sig, info, context);
    }
    // A fault comes again when the faulting instruction runs again, to the handler now set.
}

void OnDeadline(int) {
    EndWithFailure(deadlineFailure.load());
}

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
    const int wait = fromPlatform || !closeRequestsTaken.load() ? ClosingWaitMs : 0;
    if (ReportsLostDisplay(message) || SocketClosed(displaySocket.load(), wait)) EndOnLostDisplay();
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
    closeRequestsTaken.store(false);
    struct sigaction sa {};
    sa.sa_handler = OnTerminationSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (int sig : TerminationSignals) sigaction(sig, &sa, &previousTermination[sig]);
}

void TakeCloseRequests() {
    closeRequestsTaken.store(true);
}

void RestoreTerminationSignals() {
    for (int sig : TerminationSignals) sigaction(sig, &previousTermination[sig], nullptr);
    closeRequestsTaken.store(false);
}

bool TakeTerminationRequest() {
    return terminationRequested.exchange(false);
}

void IgnoreBrokenPipes() {
    if (brokenPipesIgnored) return;
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, &previousBrokenPipe);
    brokenPipesIgnored = true;
}

void RestoreBrokenPipes() {
    if (!brokenPipesIgnored) return;
    sigaction(SIGPIPE, &previousBrokenPipe, nullptr);
    brokenPipesIgnored = false;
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

void WatchDisplaySocket(int fd) {
    const int before = displaySocket.exchange(fd);
    if ((before >= 0) == (fd >= 0)) return;
    if (fd >= 0) {
        struct sigaction sa {};
        sa.sa_sigaction = OnCrash;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = SA_SIGINFO;
        for (int sig : CrashSignals) sigaction(sig, &sa, &previousCrash[sig]);
    } else {
        for (int sig : CrashSignals) sigaction(sig, &previousCrash[sig], nullptr);
    }
}

void SetDeadline(int32_t milliseconds, ToolkitFailure failure) {
    deadlineFailure.store(failure);
    struct sigaction sa {};
    sa.sa_handler = OnDeadline;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGALRM, &sa, &previousAlarm);
    itimerval timer{};
    timer.it_value.tv_sec = milliseconds / 1000;
    timer.it_value.tv_usec = static_cast<suseconds_t>(milliseconds % 1000) * 1000;
    setitimer(ITIMER_REAL, &timer, nullptr);
}

void CancelDeadline() {
    const itimerval off{};
    setitimer(ITIMER_REAL, &off, nullptr);
    sigaction(SIGALRM, &previousAlarm, nullptr);
    deadlineFailure.store(ToolkitFailure::NoFailure);
}

void EndOnLostDisplay() {
    EndWithFailure(ToolkitFailure::LostDisplay);
}

void EndWithFailure(ToolkitFailure failure) {
    // The first caller speaks and ends the process; any other waits for that end.
    static std::atomic_flag ending = ATOMIC_FLAG_INIT;
    if (ending.test_and_set()) {
        for (;;) pause();
    }
    // One write, so that the line is whole whatever else is written on stderr.
    char line[256];
    size_t length = 0;
    for (const char* part : {"polyhedra: ", FailureTexts[static_cast<int32_t>(failure)], "\n"}) {
        const size_t n = std::min(std::strlen(part), sizeof line - 1 - length);
        std::memcpy(line + length, part, n);
        length += n;
    }
    line[length - 1] = '\n';
    if (write(STDERR_FILENO, line, length) < 0) {
        // Nothing more can be said.
    }
    _exit(1);
}
