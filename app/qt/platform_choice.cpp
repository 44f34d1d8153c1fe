#include "app/qt/platform_choice.h"

#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QStringList>
#include <chrono>
#include <cstdlib>

#include "app/qt/environment.h"
#include "posix/socket_connect.h"

namespace {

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

bool SocketAnswers(const std::string& path) {
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(CompositorAnswerTimeoutMs);
    const int fd = ConnectUnixSocket(path, deadline);
    if (fd < 0) return false;
    close(fd);
    return true;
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
    if (socket.empty() || !SocketAnswers(socket)) {
        failure = ToolkitFailure::OpenDisplay;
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
    ToolkitFailure ignored = ToolkitFailure::NoFailure;
    if (WaylandSession() && Check(wayland, pluginDirectories, ignored)) {
        choice = wayland;
    } else {
        choice = {PlatformKind::X11, "xcb"};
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
