// What the toolkit takes from the session before Qt starts: the platform, a runtime directory
// of its own, and a session bus that answers. Real sockets and directories in a scratch folder, in
// a hermetic environment.

#include <dbus/dbus.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <wayland-server-core.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "app/qt/platform_choice.h"
#include "app/qt/runtime_directory.h"
#include "app/qt/session_bus.h"
#include "testing/session_environment.h"

namespace {

// A compositor's socket that accepts connections (they wait in its backlog) for its lifetime.
class ListeningSocket {
public:
    explicit ListeningSocket(const std::string& path) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, path.c_str(), path.size());
        fd_ = socket(AF_UNIX, SOCK_STREAM, 0);
        EXPECT_EQ(bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        EXPECT_EQ(listen(fd_, 8), 0);
    }
    ~ListeningSocket() { close(fd_); }
    int Fd() const { return fd_; }

private:
    int fd_ = -1;
};

// A compositor on `path` that answers what a client first asks (libwayland's server side),
// from a thread of its own, for its lifetime.
class Compositor {
public:
    explicit Compositor(const std::string& path) : listener_(path) {
        display_ = wl_display_create();
        EXPECT_EQ(wl_display_add_socket_fd(display_, dup(listener_.Fd())), 0);
        server_ = std::thread([this] {
            while (!stop_) {
                wl_event_loop_dispatch(wl_display_get_event_loop(display_), 10);
                wl_display_flush_clients(display_);
            }
        });
    }
    ~Compositor() {
        stop_ = true;
        server_.join();
        // A client whose end the loop has not yet seen is still held.
        wl_display_destroy_clients(display_);
        wl_display_destroy(display_);
    }

private:
    ListeningSocket listener_;
    wl_display* display_ = nullptr;
    std::atomic<bool> stop_{false};
    std::thread server_;
};

bool Answers(const std::string& path) {
    sockaddr_un address{};
    // sun_path needs room for a terminating zero, which the zeroed address supplies. A path that
    // would fill the array counts as no answer.
    if (path.size() >= sizeof address.sun_path) return false;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size());
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    const bool ok = connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return ok;
}

// The socket libwayland connects to, from the environment as it is now.
std::string WaylandSocketNow() {
    // Unset and empty read alike and give wayland-0. An absolute name is taken as it is; any other
    // is joined to the runtime directory, so wayland-1 under /run/x becomes /run/x/wayland-1.
    const std::string display = SessionEnvironment::Get("WAYLAND_DISPLAY");
    const std::string name = display.empty() ? "wayland-0" : display;
    return name[0] == '/' ? name : SessionEnvironment::Get("XDG_RUNTIME_DIR") + "/" + name;
}

mode_t ModeOf(const std::string& path) {
    struct stat st {};
    // lstat looks at the path itself and does not follow a symbolic link. The mask drops the file
    // type and keeps the permission, set-id and sticky bits: a directory's 040700 becomes 0700. A
    // path that cannot be read gives 0.
    return lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

class SessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(scratch.isValid());
        root = scratch.path().toStdString();
        runtime = MakeDirectory("runtime", 0700);
        plugins = MakeDirectory("plugins", 0755);
        SessionEnvironment::Put("TMPDIR", MakeDirectory("tmp", 0700).c_str());
    }

    std::string MakeDirectory(const std::string& name, mode_t mode) {
        const std::string path = root + "/" + name;
        EXPECT_EQ(mkdir(path.c_str(), 0700), 0) << path;
        chmod(path.c_str(), mode);
        return path;
    }
    // An installed plugin, as far as the choice looks: a file of the plugin's name.
    void InstallPlugin(const char* file) {
        QFile f(QString::fromStdString(plugins + "/" + file));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    // The failure as the toolkit words it.
    bool Choose(PlatformChoice& choice, std::string& failure) {
        ToolkitFailure why = ToolkitFailure::NoFailure;
        const bool chosen =
            ChoosePlatform(QStringList{QString::fromStdString(plugins)}, choice, why);
        failure = FailureText(why, choice.name);
        return chosen;
    }

    // The order of these members matters. The environment is cleared before the scratch folder is
    // made, and, as members are destroyed in reverse, the folder is removed before the variables
    // are put back.
    SessionEnvironment environment;
    QTemporaryDir scratch;
    std::string root, runtime, plugins;
};

struct AutomaticCase {
    const char* what;
    const char* sessionType;     // XDG_SESSION_TYPE, or nullptr
    const char* waylandDisplay;  // WAYLAND_DISPLAY, or nullptr; "@" is the scratch folder
    bool runtimeSet;             // XDG_RUNTIME_DIR names the runtime folder
    const char* listening;       // the socket made in the runtime folder, or nullptr
    bool stale;                  // that socket's compositor has gone: nobody answers
    bool plugin;                 // Qt's Wayland plugin installed
    PlatformKind expected;
    bool silent = false;  // the socket's compositor takes connections and never answers
};

TEST_F(SessionTest, TheAutomaticWaylandChoiceNeedsItsPluginAndADisplayThatAnswers) {
    const AutomaticCase cases[] = {
        {"a Wayland session", "wayland", nullptr, true, "wayland-0", false, true,
         PlatformKind::Wayland},
        {"WAYLAND_DISPLAY alone", nullptr, "wayland-5", true, "wayland-5", false, true,
         PlatformKind::Wayland},
        {"an absolute WAYLAND_DISPLAY", nullptr, "@/runtime/wayland-7", false, "wayland-7", false,
         true, PlatformKind::Wayland},
        {"no plugin", "wayland", nullptr, true, "wayland-0", false, false, PlatformKind::X11},
        {"a compositor that has gone", "wayland", "wayland-1", true, "wayland-1", true, true,
         PlatformKind::X11},
        {"another display's socket", "wayland", "wayland-1", true, "wayland-2", false, true,
         PlatformKind::X11},
        {"a compositor that takes the connection and says nothing", "wayland", "wayland-1", true,
         "wayland-1", false, true, PlatformKind::X11, true},
        {"no runtime directory", "wayland", "wayland-0", false, "wayland-0", false, true,
         PlatformKind::X11},
        {"an X11 session", "x11", nullptr, true, "wayland-0", false, true, PlatformKind::X11},
    };
    InstallPlugin("libqxcb.so");
    for (const auto& c : cases) {
        if (c.plugin) InstallPlugin("libqwayland-generic.so");
        std::unique_ptr<Compositor> compositor;
        std::unique_ptr<ListeningSocket> silent;
        if (c.listening != nullptr && c.silent)
            silent = std::make_unique<ListeningSocket>(runtime + "/" + c.listening);
        else if (c.listening != nullptr)
            compositor = std::make_unique<Compositor>(runtime + "/" + c.listening);
        if (c.stale) compositor.reset();
        std::string display = c.waylandDisplay == nullptr ? "" : c.waylandDisplay;
        if (!display.empty() && display[0] == '@') display = root + display.substr(1);
        SessionEnvironment::Put("XDG_SESSION_TYPE", c.sessionType);
        SessionEnvironment::Put("WAYLAND_DISPLAY", display.empty() ? nullptr : display.c_str());
        SessionEnvironment::Put("XDG_RUNTIME_DIR", c.runtimeSet ? runtime.c_str() : nullptr);
        SessionEnvironment::Put("QT_QPA_PLATFORM", nullptr);

        PlatformChoice choice;
        std::string failure;
        ASSERT_TRUE(Choose(choice, failure)) << c.what << ": " << failure;
        EXPECT_EQ(choice.kind, c.expected) << c.what;
        EXPECT_EQ(choice.waylandSilent, c.silent) << c.what;
        const bool wayland = c.expected == PlatformKind::Wayland;
        EXPECT_EQ(SessionEnvironment::Get("QT_QPA_PLATFORM"), wayland ? "wayland" : "xcb")
            << c.what;
        if (wayland) {
            // Qt is given the very socket that answered.
            EXPECT_EQ(SessionEnvironment::Get("WAYLAND_DISPLAY"), runtime + "/" + c.listening)
                << c.what;
        } else {
            EXPECT_EQ(SessionEnvironment::Get("WAYLAND_DISPLAY"), display) << c.what;
        }
        compositor.reset();
        silent.reset();
        QDir(QString::fromStdString(runtime)).removeRecursively();
        mkdir(runtime.c_str(), 0700);
        QFile::remove(QString::fromStdString(plugins + "/libqwayland-generic.so"));
    }
}

TEST_F(SessionTest, APlatformSetByTheUserKeepsItsOptionsAndIsChecked) {
    InstallPlugin("libqxcb.so");
    InstallPlugin("libqoffscreen.so");
    const struct {
        const char* set;
        PlatformKind kind;
        const char* name;
    } accepted[] = {
        {"xcb:nograb", PlatformKind::X11, "xcb"},
        {"xcb", PlatformKind::X11, "xcb"},
        {"offscreen:fontengine=freetype", PlatformKind::Offscreen, "offscreen"},
        {"xcb;wayland", PlatformKind::X11, "xcb"},
    };
    for (const auto& c : accepted) {
        SessionEnvironment::Put("QT_QPA_PLATFORM", c.set);
        PlatformChoice choice;
        std::string failure;
        EXPECT_TRUE(Choose(choice, failure)) << c.set << ": " << failure;
        EXPECT_EQ(choice.kind, c.kind) << c.set;
        EXPECT_EQ(choice.name, c.name) << c.set;
        EXPECT_EQ(SessionEnvironment::Get("QT_QPA_PLATFORM"), c.set) << "left for Qt as it was";
    }
    // Qt's other platforms are refused whether their plugin is there or not: they end the
    // process their own way, or show no window.
    for (const char* file : {"libqeglfs.so", "libqlinuxfb.so", "libqminimal.so", "libqvnc.so"})
        InstallPlugin(file);
    const struct {
        const char* set;
        const char* failure;
    } refused[] = {
        {"wayland:option", "Qt's wayland platform plugin is not installed"},
        {"eglfs",
         "the platform \"eglfs\" is not supported; QT_QPA_PLATFORM may name xcb or wayland"},
        {"linuxfb:fb=/dev/fb0",
         "the platform \"linuxfb\" is not supported; QT_QPA_PLATFORM may name xcb or wayland"},
        {"minimal",
         "the platform \"minimal\" is not supported; QT_QPA_PLATFORM may name xcb or wayland"},
        {"vnc;xcb",
         "the platform \"vnc\" is not supported; QT_QPA_PLATFORM may name xcb or wayland"},
        {"eglfs_kms",
         "the platform \"eglfs_kms\" is not supported; QT_QPA_PLATFORM may name xcb or wayland"},
        {":xcb", "the platform \"\" is not supported; QT_QPA_PLATFORM may name xcb or wayland"},
    };
    for (const auto& c : refused) {
        SessionEnvironment::Put("QT_QPA_PLATFORM", c.set);
        PlatformChoice choice;
        std::string failure;
        EXPECT_FALSE(Choose(choice, failure)) << c.set;
        EXPECT_EQ(failure, c.failure) << c.set;
    }
    InstallPlugin("libqwayland-egl.so");
    SessionEnvironment::Put("QT_QPA_PLATFORM", "wayland-egl");
    SessionEnvironment::Put("XDG_RUNTIME_DIR", runtime.c_str());
    PlatformChoice choice;
    std::string failure;
    EXPECT_FALSE(Choose(choice, failure)) << "no compositor";
    EXPECT_EQ(failure, "cannot open the display");
}

TEST_F(SessionTest, ARuntimeDirectoryOpenToOthersOrNotARealDirectoryIsReplaced) {
    // Ours with 0700, as a session makes it, is kept.
    SessionEnvironment::Put("XDG_RUNTIME_DIR", runtime.c_str());
    ASSERT_TRUE(PrepareRuntimeDirectory());
    EXPECT_EQ(SessionEnvironment::Get("XDG_RUNTIME_DIR"), runtime);

    const std::string linked = root + "/link";
    ASSERT_EQ(symlink(runtime.c_str(), linked.c_str()), 0);
    const struct {
        const char* what;
        std::string path;
        mode_t mode;
    } replaced[] = {
        {"group-readable", runtime, 0750},
        {"world-readable", runtime, 0755},
        {"group-writable", runtime, 0770},
        {"world-searchable", runtime, 0701},
        {"a symbolic link", linked, 0700},
        {"relative", "runtime", 0700},
        {"unset", "", 0700},
    };
    for (const auto& c : replaced) {
        chmod(runtime.c_str(), c.mode);
        SessionEnvironment::Put("XDG_RUNTIME_DIR", c.path.empty() ? nullptr : c.path.c_str());
        ASSERT_TRUE(PrepareRuntimeDirectory()) << c.what;
        const std::string now = SessionEnvironment::Get("XDG_RUNTIME_DIR");
        EXPECT_NE(now, c.path) << c.what;
        EXPECT_EQ(now.rfind(SessionEnvironment::Get("TMPDIR") + "/polyhedra-runtime-", 0), 0u)
            << c.what << ": " << now;
        EXPECT_EQ(ModeOf(now), mode_t(0700)) << c.what;
    }
}

TEST_F(SessionTest, APrivateDirectoryNameTakenWithLooseModesIsNotUsed) {
    const std::string tmp = SessionEnvironment::Get("TMPDIR");
    const std::string usual = tmp + "/polyhedra-runtime-" + std::to_string(geteuid());
    ASSERT_EQ(mkdir(usual.c_str(), 0700), 0);
    chmod(usual.c_str(), 0777);
    ASSERT_TRUE(PrepareRuntimeDirectory());
    const std::string now = SessionEnvironment::Get("XDG_RUNTIME_DIR");
    EXPECT_NE(now, usual);
    EXPECT_EQ(now.rfind(usual + "-", 0), 0u) << now;
    EXPECT_EQ(ModeOf(now), mode_t(0700));
    EXPECT_EQ(ModeOf(usual), mode_t(0777)) << "someone else's folder is left alone";
}

size_t EntriesIn(const std::string& path) {
    return QDir(QString::fromStdString(path))
        .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)
        .size();
}

// Another user's folder of the usual name (as root: owned by nobody; otherwise one that is
// not closed to others, which the program takes the same way): every run takes the one
// folder the first run made beside it, so that runs leave nothing new behind.
TEST_F(SessionTest, EveryRunTakesTheSameFolderBesideAUsualNameSomeoneElseHolds) {
    const std::string tmp = SessionEnvironment::Get("TMPDIR");
    const std::string usual = tmp + "/polyhedra-runtime-" + std::to_string(geteuid());
    ASSERT_EQ(mkdir(usual.c_str(), 0700), 0);
    if (geteuid() == 0) {
        ASSERT_EQ(chown(usual.c_str(), 65534, 65534), 0);
    } else {
        chmod(usual.c_str(), 0755);
    }
    std::string first;
    for (int run = 0; run < 3; ++run) {
        SessionEnvironment::Put("XDG_RUNTIME_DIR", nullptr);
        ASSERT_TRUE(PrepareRuntimeDirectory());
        const std::string now = SessionEnvironment::Get("XDG_RUNTIME_DIR");
        EXPECT_EQ(now.rfind(usual + "-", 0), 0u) << now;
        if (run == 0) first = now;
        EXPECT_EQ(now, first) << "run " << run + 1;
        EXPECT_EQ(EntriesIn(tmp), 2u) << "run " << run + 1;
    }
    // One made by someone else beside it (not closed to others) is not taken.
    ASSERT_EQ(rmdir(first.c_str()), 0);
    const std::string strange = usual + "-AAAAAA";
    ASSERT_EQ(mkdir(strange.c_str(), 0755), 0);
    SessionEnvironment::Put("XDG_RUNTIME_DIR", nullptr);
    ASSERT_TRUE(PrepareRuntimeDirectory());
    EXPECT_NE(SessionEnvironment::Get("XDG_RUNTIME_DIR"), strange);
    EXPECT_EQ(ModeOf(SessionEnvironment::Get("XDG_RUNTIME_DIR")), mode_t(0700));
}

// A D-Bus server that takes connections on `path` and answers as `mode` says: never, or the
// authentication only.
class SilentBus {
public:
    enum class Mode { Nothing, AuthenticationOnly };
    SilentBus(const std::string& path, Mode mode) : listener_(path), mode_(mode) {
        fcntl(listener_.Fd(), F_SETFL, O_NONBLOCK);
        server_ = std::thread([this] { Serve(); });
    }
    ~SilentBus() {
        stop_ = true;
        server_.join();
    }

private:
    void Serve() {
        std::vector<int> clients;
        while (!stop_) {
            const int fd = accept4(listener_.Fd(), nullptr, nullptr, SOCK_NONBLOCK);
            if (fd >= 0) clients.push_back(fd);
            for (int c : clients) {
                char buffer[512];
                const ssize_t n = recv(c, buffer, sizeof buffer, 0);
                if (n > 0 && mode_ == Mode::AuthenticationOnly &&
                    std::string(buffer, static_cast<size_t>(n)).find("AUTH") != std::string::npos) {
                    const char ok[] = "OK 0123456789abcdef0123456789abcdef\r\n";
                    EXPECT_EQ(send(c, ok, sizeof ok - 1, MSG_NOSIGNAL), ssize_t(sizeof ok - 1));
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        for (int c : clients) close(c);
    }

    ListeningSocket listener_;
    Mode mode_;
    std::atomic<bool> stop_{false};
    std::thread server_;
};

struct BusCase {
    const char* what;
    const char* address;  // "@" is the scratch folder
    bool answers;
};

// A bus that takes the connection and then says nothing, or lets the program in and then
// answers nothing, is given up on at the deadline; one that cannot be reached at once.
TEST_F(SessionTest, ABusThatDoesNotAnswerIsGivenUpOnInTime) {
    const SilentBus silent(root + "/silent", SilentBus::Mode::Nothing);
    const SilentBus mute(root + "/mute", SilentBus::Mode::AuthenticationOnly);
    const BusCase cases[] = {
        {"no bus at the path", "unix:path=@/none", false},
        {"a bus that never answers", "unix:path=@/silent", false},
        {"a bus that only authenticates", "unix:path=@/mute", false},
        {"the first of a list that is reached", "unix:path=@/none;unix:path=@/silent", false},
        {"escaped bytes in the path", "unix:path=@%2fsil%65nt", false},
        {"a kind of address libdbus cannot reach here",
         "launchd:env=DBUS_LAUNCHD_SESSION_BUS_SOCKET", false},
        {"a TCP port nobody listens on", "tcp:host=127.0.0.1,port=1", false},
        {"no address at all", "", false},
    };
    constexpr int32_t TimeoutMs = 300;
    for (const auto& c : cases) {
        std::string address = c.address;
        for (size_t at = address.find('@'); at != std::string::npos; at = address.find('@'))
            address.replace(at, 1, root);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(BusAnswers(address, TimeoutMs), c.answers) << c.what;
        const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now() - start);
        EXPECT_LT(took.count(), TimeoutMs + 200) << c.what;
    }
}

// A dbus-daemon of the test's own, listening on a Unix socket at `path`, an abstract one of the
// same name and TCP on the loopback interface, which lets in anyone (over TCP no one can be
// told by their credentials); its addresses as it prints them.
class RealBus {
public:
    RealBus(const std::string& folder, const std::string& path) {
        const std::string config = folder + "/bus.conf";
        QFile file(QString::fromStdString(config));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(("<busconfig><type>session</type>"
                    "<listen>unix:path=" +
                    path +
                    "</listen>"
                    "<listen>unix:abstract=" +
                    path +
                    "</listen>"
                    "<listen>tcp:host=localhost,bind=127.0.0.1,port=0</listen>"
                    "<auth>EXTERNAL</auth><auth>ANONYMOUS</auth><allow_anonymous/>"
                    "<policy context=\"default\"><allow send_destination=\"*\"/><allow "
                    "eavesdrop=\"true\"/>"
                    "<allow own=\"*\"/></policy></busconfig>")
                       .c_str());
        file.close();
        int printed[2];
        EXPECT_EQ(pipe(printed), 0);
        pid_ = fork();
        if (pid_ == 0) {
            dup2(printed[1], STDOUT_FILENO);
            const std::string option = "--config-file=" + config;
            execlp("dbus-daemon", "dbus-daemon", option.c_str(), "--nofork", "--print-address=1",
                   nullptr);
            _exit(127);
        }
        close(printed[1]);
        char buffer[1024];
        ssize_t n = 0;
        while ((n = read(printed[0], buffer, sizeof buffer)) > 0) {
            addresses_.append(buffer, static_cast<size_t>(n));
            if (addresses_.find('\n') != std::string::npos) break;
        }
        close(printed[0]);
        EXPECT_NE(addresses_.find("tcp:"), std::string::npos)
            << "dbus-daemon did not start (scripts/deps.sh group gui installs it)";
    }
    ~RealBus() {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
    // The TCP port it listens on.
    std::string Port() const {
        const size_t at = addresses_.find("port=");
        return at == std::string::npos
                   ? ""
                   : addresses_.substr(at + 5, addresses_.find(',', at) - at - 5);
    }

private:
    pid_t pid_ = -1;
    std::string addresses_;
};

// Every kind of address Qt's libdbus takes reaches a bus that answers, TCP by host name too.
TEST_F(SessionTest, ABusThatAnswersIsKeptWhateverItsAddressSays) {
    const RealBus bus(root, runtime + "/bus");
    const std::string port = bus.Port();
    ASSERT_FALSE(port.empty());
    const BusCase cases[] = {
        {"a path", "unix:path=@/runtime/bus", true},
        {"an abstract name", "unix:abstract=@/runtime/bus", true},
        {"the second of a list", "unix:path=@/none;unix:path=@/runtime/bus", true},
        {"TCP by host name", "tcp:host=localhost,port=P", true},
        {"TCP by address", "tcp:host=127.0.0.1,port=P", true},
    };
    for (const auto& c : cases) {
        std::string address = c.address;
        for (size_t at = address.find('@'); at != std::string::npos; at = address.find('@'))
            address.replace(at, 1, root);
        if (const size_t at = address.find("port=P"); at != std::string::npos)
            address.replace(at + 5, 1, port);
        EXPECT_EQ(BusAnswers(address, BusAnswerTimeoutMs), c.answers) << c.what << ": " << address;
    }
}

// org.a11y.Bus on the bus at `session`, naming `accessibility` as the accessibility bus, as
// at-spi's launcher does.
class AccessibilityLauncher {
public:
    AccessibilityLauncher(const std::string& session, const std::string& accessibility)
        : named_(accessibility) {
        DBusError error;
        dbus_error_init(&error);
        bus_ = dbus_connection_open_private(session.c_str(), &error);
        EXPECT_NE(bus_, nullptr) << error.message;
        EXPECT_TRUE(bus_ != nullptr && dbus_bus_register(bus_, &error)) << error.message;
        EXPECT_EQ(dbus_bus_request_name(bus_, "org.a11y.Bus", 0, &error),
                  DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER);
        dbus_error_free(&error);
        server_ = std::thread([this] { Serve(); });
    }
    ~AccessibilityLauncher() {
        stop_ = true;
        server_.join();
        dbus_connection_close(bus_);
        dbus_connection_unref(bus_);
    }

private:
    void Serve() {
        while (!stop_ && dbus_connection_read_write(bus_, 10)) {
            while (DBusMessage* m = dbus_connection_pop_message(bus_)) {
                if (dbus_message_is_method_call(m, "org.a11y.Bus", "GetAddress")) {
                    DBusMessage* reply = dbus_message_new_method_return(m);
                    const char* text = named_.c_str();
                    dbus_message_append_args(reply, DBUS_TYPE_STRING, &text, DBUS_TYPE_INVALID);
                    dbus_connection_send(bus_, reply, nullptr);
                    dbus_message_unref(reply);
                }
                dbus_message_unref(m);
            }
        }
    }

    std::string named_;
    DBusConnection* bus_ = nullptr;
    std::atomic<bool> stop_{false};
    std::thread server_;
};

// The accessibility bus the session bus names is asked too, in the same time: Qt would wait
// for it as it waits for the session bus.
TEST_F(SessionTest, TheAccessibilityBusTheSessionBusNamesMustAnswerToo) {
    const RealBus bus(root, runtime + "/bus");
    const SilentBus silent(root + "/silent", SilentBus::Mode::Nothing);
    const std::string session = "unix:path=" + runtime + "/bus";
    struct {
        const char* what;
        std::string named;
        bool answers;
    } const cases[] = {
        {"one that answers", session, true},
        {"one that never answers", "unix:path=" + root + "/silent", false},
        {"one that is not there", "unix:path=" + root + "/none", false},
    };
    for (const auto& c : cases) {
        const AccessibilityLauncher launcher(session, c.named);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(BusAnswers(session, BusAnswerTimeoutMs), c.answers) << c.what;
        const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now() - start);
        EXPECT_LT(took.count(), BusAnswerTimeoutMs + 200) << c.what;
    }
}

// A session's runtime directory that the program will not use (open to others, or another
// user's under sudo -E): the Wayland socket found there must still be the one Qt reaches.
TEST_F(SessionTest, TheWaylandSocketFoundInAReplacedRuntimeDirectoryIsStillReached) {
    InstallPlugin("libqwayland-generic.so");
    chmod(runtime.c_str(), 0755);
    const Compositor compositor(runtime + "/wayland-1");
    SessionEnvironment::Put("XDG_SESSION_TYPE", "wayland");
    SessionEnvironment::Put("WAYLAND_DISPLAY", "wayland-1");
    SessionEnvironment::Put("XDG_RUNTIME_DIR", runtime.c_str());
    PlatformChoice choice;
    std::string failure;
    ASSERT_TRUE(Choose(choice, failure)) << failure;
    ASSERT_EQ(choice.kind, PlatformKind::Wayland);
    ASSERT_TRUE(PrepareRuntimeDirectory());
    EXPECT_NE(SessionEnvironment::Get("XDG_RUNTIME_DIR"), runtime) << "replaced";
    EXPECT_TRUE(Answers(WaylandSocketNow())) << WaylandSocketNow();
}

}  // namespace
