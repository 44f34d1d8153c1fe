#include "app/qt/platform_choice.h"

#include <poll.h>
#include <wayland-client.h>

#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QStringList>
#include <cerrno>
#include <chrono>
#include <cstdlib>

#include "app/qt/environment.h"
#include "posix/socket_connect.h"

namespace {

using Clock = std::chrono::steady_clock;

// Qt's plugins are named after their platform: libqxcb.so, libqoffscreen.so,
// libqwayland-generic.so for "wayland", and so on. Compared by hand: a QDir name filter is
// matched through a regular expression, which alone costs the program half a megabyte.
bool PluginInstalled(const std::string& platform, const QStringList& directories) {
    const QString name = QString::fromStdString("libq" + platform);
    for (const QString& dir : directories) {
        if (platform != "wayland") {
            if (QFileInfo(dir + "/" + name + ".so").isFile()) return true;
            continue;
        }
        for (const QString& file : QDir(dir).entryList(QDir::Files, QDir::Unsorted))
            if (file.startsWith(name + "-") && file.endsWith(".so")) return true;
    }
    return false;
}

// The compositor's socket as libwayland finds it: WAYLAND_DISPLAY (wayland-0 when unset) in
// XDG_RUNTIME_DIR unless it is absolute. Empty when there is none.
std::string WaylandSocketPath() {
    std::string path = Env("WAYLAND_DISPLAY");
    if (path.empty()) path = "wayland-0";
    if (path[0] == '/') return path;
    const std::string runtime = Env("XDG_RUNTIME_DIR");
    return runtime.empty() ? std::string() : runtime + "/" + path;
}

enum class Compositor { Answers, Unreachable, Silent };

void NoteDone(void* done, wl_callback*, uint32_t) {
    *static_cast<bool*>(done) = true;
}
const wl_callback_listener DoneListener{NoteDone};

// Reads the compositor's events on `display` until `done` or `deadline`; false when the time
// ran out or the connection failed first.
bool AwaitDone(wl_display* display, const bool& done, Clock::time_point deadline) {
    while (!done) {
        if (wl_display_prepare_read(display) != 0) {
            if (wl_display_dispatch_pending(display) < 0) return false;
            continue;
        }
        if (wl_display_flush(display) < 0 && errno != EAGAIN) {
            wl_display_cancel_read(display);
            return false;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        pollfd p{wl_display_get_fd(display), POLLIN, 0};
        const int n = left.count() > 0 ? poll(&p, 1, static_cast<int>(left.count())) : 0;
        if (n <= 0) {
            wl_display_cancel_read(display);
            if (n < 0 && errno == EINTR) continue;
            return false;
        }
        if (wl_display_read_events(display) < 0 || wl_display_dispatch_pending(display) < 0)
            return false;
    }
    return true;
}

// Whether the compositor at `path` takes a connection and answers a first round trip within
// CompositorAnswerTimeoutMs: libwayland, and so Qt, would wait for it without a limit.
Compositor CompositorAt(const std::string& path) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(CompositorAnswerTimeoutMs);
    const int fd = ConnectUnixSocket(path, deadline);
    if (fd < 0) return errno == ETIMEDOUT ? Compositor::Silent : Compositor::Unreachable;
    // Takes the descriptor, and closes it itself where it fails.
    wl_display* display = wl_display_connect_to_fd(fd);
    if (display == nullptr) return Compositor::Unreachable;
    bool done = false;
    wl_callback* sync = wl_display_sync(display);
    if (sync != nullptr) wl_callback_add_listener(sync, &DoneListener, &done);
    const bool answered = sync != nullptr && AwaitDone(display, done, deadline);
    if (sync != nullptr) wl_callback_destroy(sync);
    wl_display_disconnect(display);
    return answered ? Compositor::Answers : Compositor::Silent;
}

bool WaylandSession() {
    return Env("XDG_SESSION_TYPE") == "wayland" || !Env("WAYLAND_DISPLAY").empty();
}

// "xcb:option=value" names the platform "xcb"; of a list "wayland;xcb" Qt tries the first.
std::string PlatformName(std::string setting) {
    setting = setting.substr(0, setting.find(';'));
    return setting.substr(0, setting.find(':'));
}

PlatformKind KindOf(const std::string& name) {
    if (name == "xcb") return PlatformKind::X11;
    if (name.rfind("wayland", 0) == 0) return PlatformKind::Wayland;
    if (name == "offscreen") return PlatformKind::Offscreen;
    return PlatformKind::Other;
}

// On Wayland, WAYLAND_DISPLAY is made the absolute path of the socket that answered: the
// runtime directory it was found in may be replaced before Qt connects.
bool Check(const PlatformChoice& choice, const QStringList& pluginDirectories,
           ToolkitFailure& failure) {
    if (choice.kind == PlatformKind::Other) {
        // Qt's other platforms (eglfs, linuxfb, vnc, ...) end or crash the process in ways of
        // their own where they cannot start, and show no window where they can.
        failure = ToolkitFailure::UnsupportedPlatform;
        return false;
    }
    const std::string plugin = choice.kind == PlatformKind::Wayland ? "wayland" : choice.name;
    if (!PluginInstalled(plugin, pluginDirectories)) {
        failure = ToolkitFailure::PlatformPlugin;
        return false;
    }
    if (choice.kind != PlatformKind::Wayland) return true;
    const std::string socket = WaylandSocketPath();
    const Compositor compositor = socket.empty() ? Compositor::Unreachable : CompositorAt(socket);
    if (compositor != Compositor::Answers) {
        failure = compositor == Compositor::Silent ? ToolkitFailure::DisplayAnswer
                                                   : ToolkitFailure::OpenDisplay;
        return false;
    }
    setenv("WAYLAND_DISPLAY", socket.c_str(), 1);
    return true;
}

}  // namespace

bool ChoosePlatform(PlatformChoice& choice, ToolkitFailure& failure) {
    return ChoosePlatform(PlatformPluginDirectories(), choice, failure);
}

bool ChoosePlatform(const QStringList& pluginDirectories, PlatformChoice& choice,
                    ToolkitFailure& failure) {
    const std::string set = Env("QT_QPA_PLATFORM");
    if (!set.empty()) {
        choice.name = PlatformName(set);
        choice.kind = KindOf(choice.name);
        return Check(choice, pluginDirectories, failure);
    }
    const PlatformChoice wayland{PlatformKind::Wayland, "wayland"};
    ToolkitFailure passedOver = ToolkitFailure::NoFailure;
    if (WaylandSession() && Check(wayland, pluginDirectories, passedOver)) {
        choice = wayland;
    } else {
        choice = {PlatformKind::X11, "xcb"};
        choice.waylandSilent = passedOver == ToolkitFailure::DisplayAnswer;
        if (!Check(choice, pluginDirectories, failure)) return false;
    }
    setenv("QT_QPA_PLATFORM", choice.name.c_str(), 1);
    return true;
}

QStringList PlatformPluginDirectories() {
    QStringList dirs;
    const std::string own = Env("QT_QPA_PLATFORM_PLUGIN_PATH");
    if (!own.empty()) dirs << QString::fromStdString(own);
    for (const QString& d : QString::fromStdString(Env("QT_PLUGIN_PATH")).split(':'))
        if (!d.isEmpty()) dirs << d + "/platforms";
    dirs << QLibraryInfo::path(QLibraryInfo::PluginsPath) + "/platforms";
    return dirs;
}
