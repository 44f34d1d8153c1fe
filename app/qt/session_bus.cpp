#include "app/qt/session_bus.h"

#include <dbus/dbus.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <optional>

#include "app/qt/environment.h"

namespace {

using Clock = std::chrono::steady_clock;

int MillisecondsLeft(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return static_cast<int>(std::max<long long>(left, 0));
}

// --- In the child: the questions, through libdbus ---

// The reply to `call` (taken) on `bus` when one that is not an error comes before `deadline`;
// nullptr otherwise. The caller unrefs it.
DBusMessage* Ask(DBusConnection* bus, DBusMessage* call, Clock::time_point deadline) {
    if (call == nullptr) return nullptr;
    DBusError error;
    dbus_error_init(&error);
    // 0 would be libdbus's default of 25 s.
    const int timeout = std::max(1, MillisecondsLeft(deadline));
    DBusMessage* reply = dbus_connection_send_with_reply_and_block(bus, call, timeout, &error);
    dbus_message_unref(call);
    dbus_error_free(&error);
    return reply;
}

DBusMessage* BusCall(const char* member) {
    return dbus_message_new_method_call(DBUS_SERVICE_DBUS, DBUS_PATH_DBUS, DBUS_INTERFACE_DBUS,
                                        member);
}

void CloseBus(DBusConnection* bus) {
    dbus_connection_close(bus);
    dbus_connection_unref(bus);
}

// A private connection to the bus at `address` that has been let in and said Hello; nullptr
// when no bus of the list answered before `deadline`.
DBusConnection* Reach(const std::string& address, Clock::time_point deadline) {
    DBusError error;
    dbus_error_init(&error);
    DBusConnection* bus = dbus_connection_open_private(address.c_str(), &error);
    dbus_error_free(&error);
    if (bus == nullptr) return nullptr;
    dbus_connection_set_exit_on_disconnect(bus, FALSE);
    DBusMessage* hello = Ask(bus, BusCall("Hello"), deadline);
    if (hello == nullptr) {
        CloseBus(bus);
        return nullptr;
    }
    dbus_message_unref(hello);
    return bus;
}

// The string or boolean argument of `reply` (taken); nullopt for a missing reply or another
// argument.
template <int Type, typename Value>
std::optional<Value> Argument(DBusMessage* reply) {
    if (reply == nullptr) return std::nullopt;
    DBusError error;
    dbus_error_init(&error);
    Value value{};
    const bool read = dbus_message_get_args(reply, &error, Type, &value, DBUS_TYPE_INVALID);
    std::optional<Value> result;
    if (read) result = value;
    dbus_error_free(&error);
    dbus_message_unref(reply);
    return result;
}

// The accessibility bus's address when org.a11y.Bus is on the session bus `bus`; empty when
// it is not; nullopt when the session bus stops answering.
std::optional<std::string> AccessibilityBus(DBusConnection* bus, Clock::time_point deadline) {
    DBusMessage* ask = BusCall("NameHasOwner");
    const char* name = "org.a11y.Bus";
    if (ask == nullptr ||
        !dbus_message_append_args(ask, DBUS_TYPE_STRING, &name, DBUS_TYPE_INVALID))
        return std::nullopt;
    const auto owned = Argument<DBUS_TYPE_BOOLEAN, dbus_bool_t>(Ask(bus, ask, deadline));
    if (!owned) return std::nullopt;
    if (!*owned) return std::string();
    DBusMessage* reply =
        Ask(bus, dbus_message_new_method_call(name, "/org/a11y/bus", name, "GetAddress"), deadline);
    // Copied before the reply that holds it goes.
    std::optional<std::string> address;
    if (reply != nullptr) {
        DBusError error;
        dbus_error_init(&error);
        const char* text = nullptr;
        if (dbus_message_get_args(reply, &error, DBUS_TYPE_STRING, &text, DBUS_TYPE_INVALID))
            address = text;
        dbus_error_free(&error);
        dbus_message_unref(reply);
    }
    return address;
}

bool SessionAndAccessibilityAnswer(const std::string& address, Clock::time_point deadline) {
    DBusConnection* session = Reach(address, deadline);
    if (session == nullptr) return false;
    const std::optional<std::string> accessibility = AccessibilityBus(session, deadline);
    CloseBus(session);
    if (!accessibility) return false;
    if (accessibility->empty()) return true;
    DBusConnection* a11y = Reach(*accessibility, deadline);
    if (a11y == nullptr) return false;
    CloseBus(a11y);
    return true;
}

// --- In the program: the child, and its answer before the deadline ---

// The child's one byte, 'y' or 'n', read from `fd` before `deadline`; 0 when none came.
char AnswerBefore(int fd, Clock::time_point deadline) {
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        const int n = poll(&p, 1, MillisecondsLeft(deadline));
        if (n < 0 && errno == EINTR) continue;
        char answer = 0;
        if (n > 0 && read(fd, &answer, 1) == 1) return answer;
        return '\0';
    }
}

void Reap(pid_t child) {
    while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
}

}  // namespace

bool BusAnswers(const std::string& address, int32_t timeoutMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    int answer[2];
    if (pipe2(answer, O_CLOEXEC) != 0) return false;
    const pid_t parent = getpid();
    const pid_t child = fork();
    if (child == 0) {
        // Gone with the program, whatever ends it; and nothing of the program's own runs at its
        // end (_exit).
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent) _exit(1);
        close(answer[0]);
        const char said = SessionAndAccessibilityAnswer(address, deadline) ? 'y' : 'n';
        _exit(write(answer[1], &said, 1) == 1 ? 0 : 1);
    }
    close(answer[1]);
    // No child (no memory for one): Qt is kept away from a bus that could not be asked.
    const char said = child > 0 ? AnswerBefore(answer[0], deadline) : '\0';
    close(answer[0]);
    if (child > 0) {
        kill(child, SIGKILL);
        Reap(child);
    }
    return said == 'y';
}

void PrepareSessionBus() {
    std::string address = Env("DBUS_SESSION_BUS_ADDRESS");
    if (address.empty()) {
        // A systemd user session's bus, which libdbus finds by itself before it would start
        // one.
        const std::string runtime = Env("XDG_RUNTIME_DIR");
        struct stat st {};
        if (!runtime.empty() && runtime[0] == '/' && stat((runtime + "/bus").c_str(), &st) == 0 &&
            S_ISSOCK(st.st_mode))
            address = "unix:path=" + runtime + "/bus";
    }
    if (address.empty() || !BusAnswers(address, BusAnswerTimeoutMs))
        setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
}
