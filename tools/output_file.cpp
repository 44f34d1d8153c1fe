#include "tools/output_file.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <optional>

namespace {

// The most symbolic links followed for one name, as the kernel allows (MAXSYMLINKS).
constexpr int kMaxLinks = 40;

std::string Folder(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The name `path` finally refers to after its symbolic links, which need not exist; nullopt
// with `err` set when a link cannot be read or there are too many.
std::optional<std::string> FollowLinks(std::string path, int& err) {
    for (int hops = 0; hops <= kMaxLinks; ++hops) {
        struct stat st {};
        if (lstat(path.c_str(), &st) != 0) {
            if (errno == ENOENT) return path;
            err = errno;
            return std::nullopt;
        }
        if (!S_ISLNK(st.st_mode)) return path;
        char target[PATH_MAX];
        const ssize_t length = readlink(path.c_str(), target, sizeof target);
        if (length < 0 || static_cast<size_t>(length) >= sizeof target) {
            err = length < 0 ? errno : ENAMETOOLONG;
            return std::nullopt;
        }
        const std::string link(target, static_cast<size_t>(length));
        path = link.front() == '/' ? link : Folder(path) + "/" + link;
    }
    err = ELOOP;
    return std::nullopt;
}

int ConnectToSocket(const std::string& path) {
    sockaddr_un address{};
    if (path.size() >= sizeof address.sun_path) {
        errno = ENAMETOOLONG;
        return -1;
    }
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        const int err = errno;
        close(fd);
        errno = err;
        return -1;
    }
    return fd;
}

// The temporary files being written, for a signal that ends the program to remove. Slots are
// claimed and freed by the main thread only; the handler reads them.
struct PendingFile {
    char path[PATH_MAX];
    volatile sig_atomic_t used;
};
PendingFile pendingFiles[4];

void RemovePendingFilesAndEnd(int signal) {
    for (const PendingFile& file : pendingFiles) {
        if (file.used) unlink(file.path);
    }
    std::signal(signal, SIG_DFL);
    raise(signal);
}

// A slot for `path`, or -1 when there is none free (the file is then not removed).
int Track(const std::string& path) {
    for (int slot = 0; slot < static_cast<int>(std::size(pendingFiles)); ++slot) {
        PendingFile& file = pendingFiles[slot];
        if (file.used || path.size() >= sizeof file.path) continue;
        std::memcpy(file.path, path.c_str(), path.size() + 1);
        file.used = 1;
        return slot;
    }
    return -1;
}

void Untrack(int slot) {
    if (slot >= 0) pendingFiles[slot].used = 0;
}

mode_t NewFileMode() {
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

}  // namespace

bool OutputFile::Open(const std::string& name, std::string& error) {
    name_ = name;
    buffer_.reserve(kBufferSize);
    if (name == "-") {
        fd_ = STDOUT_FILENO;
        return true;
    }
    // What the name finally refers to, through any links (the kernel's own links too, such as
    // /dev/stdout to a pipe, which name nothing in the file system).
    struct stat st {};
    bool exists = stat(name.c_str(), &st) == 0;
    if (exists && S_ISDIR(st.st_mode)) return Fail(error, EISDIR);
    if (exists && !S_ISREG(st.st_mode)) {
        fd_ = S_ISSOCK(st.st_mode) ? ConnectToSocket(name)
                                   : open(name.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
        if (fd_ < 0) return Fail(error, errno);
        ownFd_ = true;
        // A regular file put there since is not written in place.
        if (fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) return true;
        close(fd_);
        fd_ = -1;
    }
    // A regular file or a new one: the temporary file goes beside the last link's target, so
    // that the rename replaces the target and leaves the links as they are.
    int err = 0;
    const std::optional<std::string> path = FollowLinks(name, err);
    if (!path) return Fail(error, err);
    exists = stat(path->c_str(), &st) == 0 && S_ISREG(st.st_mode);
    temporary_ = *path + ".XXXXXX";
    fd_ = mkostemp(temporary_.data(), O_CLOEXEC);
    if (fd_ < 0) {
        temporary_.clear();
        return Fail(error, errno);
    }
    ownFd_ = true;
    pendingSlot_ = Track(temporary_);
    final_ = *path;
    // mkstemp creates the file 0600.
    if (fchmod(fd_, exists ? (st.st_mode & 07777 & ~(S_ISUID | S_ISGID)) : NewFileMode()) != 0)
        return Fail(error, errno);
    return true;
}

void OutputFile::Flush() {
    size_t done = 0;
    while (done < buffer_.size() && error_ == 0) {
        const ssize_t n = write(fd_, buffer_.data() + done, buffer_.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            error_ = n < 0 ? errno : EIO;
            break;
        }
        done += static_cast<size_t>(n);
    }
    buffer_.clear();
}

bool OutputFile::Commit(std::string& error) {
    if (fd_ < 0) return Fail(error, EBADF);
    Flush();
    if (error_ != 0) return Fail(error, error_);
    if (!temporary_.empty()) {
        // The data reaches the disk before the name does, so that a crash cannot leave an
        // empty file under the name.
        if (fsync(fd_) != 0) return Fail(error, errno);
        if (close(fd_) != 0) {
            fd_ = -1;
            return Fail(error, errno);
        }
        fd_ = -1;
        if (rename(temporary_.c_str(), final_.c_str()) != 0) return Fail(error, errno);
        temporary_.clear();
        Untrack(pendingSlot_);
        pendingSlot_ = -1;
        return true;
    }
    if (ownFd_) {
        const int status = close(fd_);
        fd_ = -1;
        if (status != 0 && errno != EINTR) return Fail(error, errno);
    }
    fd_ = -1;
    return true;
}

void OutputFile::Discard() {
    if (fd_ >= 0 && ownFd_) close(fd_);
    fd_ = -1;
    if (!temporary_.empty()) unlink(temporary_.c_str());
    temporary_.clear();
    Untrack(pendingSlot_);
    pendingSlot_ = -1;
}

void PrepareStandardStreams() {
    std::signal(SIGPIPE, SIG_IGN);
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        // The lowest free number is the one just found closed.
        const int opened = open("/dev/null", fd == STDOUT_FILENO ? O_RDONLY : O_RDWR);
        if (opened >= 0 && opened != fd) close(opened);
    }
}

void RemoveTemporaryFilesOnSignals() {
    struct sigaction action {};
    action.sa_handler = RemovePendingFilesAndEnd;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        sigaddset(&action.sa_mask, signal);
    }
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction previous {};
        // A signal the caller's parent left ignored stays ignored.
        if (sigaction(signal, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN) continue;
        sigaction(signal, &action, nullptr);
    }
}
