// What the toolkit takes from the session before Qt starts: the platform, a runtime directory
// of its own, and a session bus that answers. Real sockets and directories in a scratch folder, in
// a hermetic environment.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <atomic>
#include <chrono>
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

bool Answers(const std::string& path) {
    sockaddr_un address{};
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
    const std::string display = SessionEnvironment::Get("WAYLAND_DISPLAY");
    const std::string name = display.empty() ? "wayland-0" : display;
    return name[0] == '/' ? name : SessionEnvironment::Get("XDG_RUNTIME_DIR") + "/" + name;
}

mode_t ModeOf(const std::string& path) {
    struct stat st {};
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
        {"no runtime directory", "wayland", "wayland-0", false, "wayland-0", false, true,
         PlatformKind::X11},
        {"an X11 session", "x11", nullptr, true, "wayland-0", false, true, PlatformKind::X11},
    };
    InstallPlugin("libqxcb.so");
    for (const auto& c : cases) {
        if (c.plugin) InstallPlugin("libqwayland-generic.so");
        std::unique_ptr<ListeningSocket> compositor;
        if (c.listening != nullptr)
            compositor = std::make_unique<ListeningSocket>(runtime + "/" + c.listening);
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
        {"a kind of address libdbus alone knows", "launchd:env=DBUS_LAUNCHD_SESSION_BUS_SOCKET",
         true},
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

// A session's runtime directory that the program will not use (open to others, or another
// user's under sudo -E): the Wayland socket found there must still be the one Qt reaches.
TEST_F(SessionTest, TheWaylandSocketFoundInAReplacedRuntimeDirectoryIsStillReached) {
    InstallPlugin("libqwayland-generic.so");
    chmod(runtime.c_str(), 0755);
    ListeningSocket compositor(runtime + "/wayland-1");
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
