#include "tools/output_file.h"

#include <acl/libacl.h>
#include <attr/libattr.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/acl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string_view>

#include "posix/socket_connect.h"

const char FileHelp[] =
    "A FILE of -, /dev/stdout, /dev/fd/N or /proc/self/fd/N is that descriptor, written\n"
    "as it is (appending where it was opened to append). Other names are opened as the\n"
    "shell's > opens them, with the same permissions; one you may not write is refused.\n"
    "Replaced whole once the new file is complete: a regular file, which keeps its owner,\n"
    "group, mode, ACL and extended attributes. Written in place, as > writes it: a\n"
    "symbolic link's target, a device, a pipe, a socket, and a regular file in a folder\n"
    "you may not write or whose owner, group, ACL or attributes a new file cannot have.\n";

namespace {

// The descriptor `name` stands for ("-" and the names of the kernel's descriptor links), or -1.
int DescriptorNamed(const std::string& name) {
    if (name == "-" || name == "/dev/stdout") return STDOUT_FILENO;
    if (name == "/dev/stdin") return STDIN_FILENO;
    if (name == "/dev/stderr") return STDERR_FILENO;
    for (const char* folder : {"/dev/fd/", "/proc/self/fd/"}) {
        const size_t length = std::strlen(folder);
        if (name.compare(0, length, folder) != 0) continue;
        const std::string digits = name.substr(length);
        if (digits.empty() || digits.size() > 9 || (digits[0] == '0' && digits.size() > 1) ||
            digits.find_first_not_of("0123456789") != std::string::npos)
            return -1;
        return std::stoi(digits);
    }
    return -1;
}

// Whether `fd` is a descriptor the program was started with. Every descriptor the program
// opens is close-on-exec, and no descriptor that is can have come through exec.
bool Inherited(int fd) {
    const int flags = fcntl(fd, F_GETFD);
    return flags != -1 && (flags & FD_CLOEXEC) == 0;
}

// --- Temporary names, and the signals that remove them ---

constexpr char TemporaryPrefix[] = ".polyhedra-";
constexpr size_t TemporaryLength = sizeof TemporaryPrefix - 1 + 6;

// A hidden name for a temporary file, ".polyhedra-" and six random letters or digits.
std::string TemporaryName() {
    static constexpr char Letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char random[6] = {};
    if (getrandom(random, sizeof random, 0) != sizeof random) {
        static unsigned counter = 0;
        const unsigned seed = static_cast<unsigned>(getpid()) * 2654435761u + counter++;
        for (size_t i = 0; i < sizeof random; ++i)
            random[i] = static_cast<unsigned char>(seed >> (i * 5));
    }
    std::string name = TemporaryPrefix;
    for (unsigned char r : random) name += Letters[r % (sizeof Letters - 1)];
    return name;
}

// The temporary files that have a name, for a signal that ends the program to remove. Slots
// are claimed and freed by the main thread only; the handler reads them.
struct PendingFile {
    int dir;
    char name[TemporaryLength + 1];
    volatile sig_atomic_t used;
};
PendingFile pendingFiles[4];

int Track(int dir, const std::string& name) {
    for (int slot = 0; slot < static_cast<int>(std::size(pendingFiles)); ++slot) {
        PendingFile& file = pendingFiles[slot];
        if (file.used || name.size() >= sizeof file.name) continue;
        file.dir = dir;
        std::memcpy(file.name, name.c_str(), name.size() + 1);
        file.used = 1;
        return slot;
    }
    return -1;
}

void Untrack(int slot) {
    if (slot >= 0) pendingFiles[slot].used = 0;
}

bool Synchronous(int signal) {
    return signal == SIGSEGV || signal == SIGBUS || signal == SIGFPE || signal == SIGILL ||
           signal == SIGTRAP;
}

struct sigaction previousActions[NSIG];

void RemovePendingFilesAndEnd(int signal, siginfo_t* info, void*) {
    for (const PendingFile& file : pendingFiles) {
        if (file.used) unlinkat(file.dir, file.name, 0);
    }
    // A fault of the program's own (not a signal sent) happens again once this returns, and
    // reaches what handled it before (the default, or a sanitizer's report).
    if (Synchronous(signal) && info != nullptr && info->si_code > 0) {
        sigaction(signal, &previousActions[signal], nullptr);
        return;
    }
    // Blocked while this runs: delivered, with its default action, when it returns.
    ::signal(signal, SIG_DFL);
    raise(signal);
}

// Signals whose default action is not to end the program.
bool EndsTheProgram(int signal) {
    for (int other :
         {SIGKILL, SIGSTOP, SIGCHLD, SIGCONT, SIGTSTP, SIGTTIN, SIGTTOU, SIGURG, SIGWINCH}) {
        if (signal == other) return false;
    }
    return true;
}

// Every signal is held off while a temporary file takes its final name, so that none can end
// the program between the two steps.
class SignalsHeld {
public:
    SignalsHeld() {
        sigset_t all;
        sigfillset(&all);
        sigprocmask(SIG_BLOCK, &all, &previous_);
    }
    ~SignalsHeld() { sigprocmask(SIG_SETMASK, &previous_, nullptr); }
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;

private:
    sigset_t previous_;
};

// --- The new file ---

// A new file in `dir` for the content, with no name where the file system allows, else under
// a hidden temporary name (then set in `temporary`); -1 with errno set on failure. Its mode is
// `mode` less the umask, as the shell's > gives a new file 0666 less the umask.
int CreateTemporaryIn(int dir, std::string& temporary, mode_t mode) {
    const int fd = openat(dir, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
    if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)) return fd;
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporary = TemporaryName();
        const int named = openat(dir, temporary.c_str(),
                                 O_CREAT | O_EXCL | O_WRONLY | O_NOFOLLOW | O_CLOEXEC, mode);
        if (named >= 0 || errno != EEXIST) {
            if (named < 0) temporary.clear();
            return named;
        }
    }
    temporary.clear();
    errno = EEXIST;
    return -1;
}

// Gives the unnamed file `fd` the name `name` in `dir`, which must not exist.
bool LinkUnnamed(int fd, int dir, const std::string& name) {
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    if (linkat(AT_FDCWD, self.c_str(), dir, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
    // Without /proc, only a process that may read any file can link a descriptor.
    return errno == ENOENT && linkat(fd, "", dir, name.c_str(), AT_EMPTY_PATH) == 0;
}

// Moves `from` to `to` in `dir` where nothing has that name yet.
bool RenameNew(int dir, const std::string& from, const std::string& to) {
    if (renameat2(dir, from.c_str(), dir, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    // A file system that cannot promise it: the name was free when the file was opened.
    return errno == EINVAL && renameat(dir, from.c_str(), dir, to.c_str()) == 0;
}

// The extended attributes a new content takes from the old file: all that the system's list
// (/etc/xattr.conf) does not leave to the file system, but the ACL, which GiveAttributesOf sets
// whole, and file capabilities, which like set-user-ID are not carried over.
int Carried(const char* attribute, struct error_context* context) {
    const std::string_view name = attribute;
    if (name.starts_with("system.posix_acl_") || name == "security.capability") return 0;
    return attr_copy_check_permissions(attribute, context);
}

// The ACL of `old` given to `fd` in place of any it has (a new file has the folder's default
// ACL); true where there is nothing beyond the mode to give, on a file system without ACLs.
bool CopyAcl(int old, int fd) {
    const acl_t acl = acl_get_fd(old);
    if (acl == nullptr) return errno == ENOTSUP;
    const bool copied =
        acl_set_fd(fd, acl) == 0 || (errno == ENOTSUP && acl_equiv_mode(acl, nullptr) == 0);
    acl_free(acl);
    return copied;
}

// Gives the new file `fd` what the old file `old` (whose status is `st`) has, so that nobody
// may do more with the new content than with the old: its owner and group, its permission
// bits but for set-user-ID and set-group-ID, its extended attributes and its ACL. False, with
// errno set, where any of it cannot be given.
bool GiveAttributesOf(int old, const struct stat& st, int fd) {
    struct stat made {};
    if (fstat(fd, &made) != 0) return false;
    if ((made.st_uid != st.st_uid || made.st_gid != st.st_gid) &&
        fchown(fd, st.st_uid, st.st_gid) != 0)
        return false;
    if (fchmod(fd, st.st_mode & 07777 & ~(S_ISUID | S_ISGID)) != 0) return false;
    return attr_copy_fd(nullptr, old, nullptr, fd, Carried, nullptr) == 0 && CopyAcl(old, fd);
}

// The folder of `name` and its last part.
void Split(const std::string& name, std::string& folder, std::string& base) {
    const size_t slash = name.rfind('/');
    folder = slash == std::string::npos ? "." : slash == 0 ? "/" : name.substr(0, slash);
    base = slash == std::string::npos ? name : name.substr(slash + 1);
}

}  // namespace

bool IsStandardOutput(const std::string& name) {
    if (DescriptorNamed(name) == STDOUT_FILENO) return true;
    struct stat out {
    }, other{};
    if (fstat(STDOUT_FILENO, &out) != 0 || S_ISCHR(out.st_mode)) return false;
    const int fd = DescriptorNamed(name);
    const int status = fd >= 0 ? fstat(fd, &other) : stat(name.c_str(), &other);
    return status == 0 && other.st_dev == out.st_dev && other.st_ino == out.st_ino;
}

bool OutputFile::Open(const std::string& name, std::string& error) {
    name_ = name;
    buffer_.reserve(BufferSize);
    if (const int fd = DescriptorNamed(name); fd >= 0) {
        if (!Inherited(fd)) return Fail(error, EBADF);
        way_ = Way::Descriptor;
        fd_ = fd;
        return true;
    }
    // A name that ends in a slash names a folder, which is never opened for writing: the
    // kernel's open says why.
    if (!name.empty() && name.back() == '/') {
        const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_NOCTTY | O_CLOEXEC, 0666);
        if (fd >= 0) close(fd);
        return Fail(error, fd >= 0 ? EISDIR : errno);
    }
    std::string folder;
    Split(name, folder, base_);
    dir_ = open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (dir_ < 0) return Fail(error, errno);

    struct stat st {};
    if (fstatat(dir_, base_.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno != ENOENT) return Fail(error, errno);
        way_ = Way::NewFile;
        return CreateTemporary() || Fail(error, errno);
    }
    if (S_ISDIR(st.st_mode)) return Fail(error, EISDIR);
    // Opened with the flags of the shell's >, but for emptying the file, so that the kernel
    // makes its checks for > (permissions; protected symlinks, regular files and pipes).
    const bool link = S_ISLNK(st.st_mode);
    way_ = Way::InPlace;
    fd_ = openat(dir_, base_.c_str(),
                 O_WRONLY | O_CREAT | O_NOCTTY | O_CLOEXEC | (link ? 0 : O_NOFOLLOW), 0666);
    if (fd_ < 0 && errno == ENXIO && fstatat(dir_, base_.c_str(), &st, 0) == 0 &&
        S_ISSOCK(st.st_mode))
        // A reader's socket is waited for as a pipe's reader is: for as long as it takes.
        fd_ = ConnectUnixSocket(name, NoSocketDeadline);
    if (fd_ < 0) return Fail(error, errno);
    if (fstat(fd_, &st) != 0) return Fail(error, errno);
    if (!S_ISREG(st.st_mode)) return true;
    if (link) {
        emptyFirst_ = true;
        return true;
    }
    // The regular file is to be replaced; the caller may write it. Where the new file cannot
    // be made beside it (a folder the caller may not write) or be given all that the old one
    // has, the old one is written in place instead, as > writes it.
    const int old = fd_;
    way_ = Way::Replacement;
    if (!CreateTemporary()) {
        const int err = errno;
        if (err == EACCES || err == EPERM) return WriteInPlace(old);
        close(old);
        return Fail(error, err);
    }
    if (!GiveAttributesOf(old, st, fd_)) {
        DropTemporary();
        return WriteInPlace(old);
    }
    close(old);
    return true;
}

bool OutputFile::WriteInPlace(int fd) {
    way_ = Way::InPlace;
    fd_ = fd;
    emptyFirst_ = true;
    return true;
}

bool OutputFile::CreateTemporary() {
    // A signal that came between the file and its slot would leave the file.
    const SignalsHeld held;
    // A replacement is open to its owner alone until it has the old file's mode and ACL: a
    // hidden name can be opened by anyone who may list the folder, and a descriptor taken
    // meanwhile would read the new content of a file closed to them.
    fd_ = CreateTemporaryIn(dir_, temporary_, way_ == Way::Replacement ? 0600 : 0666);
    if (!temporary_.empty()) pendingSlot_ = Track(dir_, temporary_);
    return fd_ >= 0;
}

void OutputFile::Flush() {
    if (emptyFirst_ && !buffer_.empty() && error_ == 0) {
        emptyFirst_ = false;
        if (ftruncate(fd_, 0) != 0) error_ = errno;
    }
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
    if (way_ == Way::Descriptor) {
        fd_ = -1;
        return true;
    }
    // A new content reaches the disk before the name does, so that a crash cannot leave an
    // empty file under the name.
    if (way_ != Way::InPlace && fsync(fd_) != 0) return Fail(error, errno);
    if (way_ != Way::InPlace && !PutInPlace(error)) return false;
    const int status = close(fd_);
    fd_ = -1;
    if (status != 0 && errno != EINTR) return Fail(error, errno);
    close(dir_);
    dir_ = -1;
    return true;
}

bool OutputFile::PutInPlace(std::string& error) {
    const SignalsHeld held;
    if (temporary_.empty()) {
        if (way_ == Way::NewFile && LinkUnnamed(fd_, dir_, base_)) return true;
        if (way_ == Way::NewFile && errno != EEXIST) return Fail(error, errno);
        // A name cannot be linked over an existing one: the file takes a hidden name first.
        // Named before it is linked, so that whatever fails next (memory included) removes it.
        for (int attempt = 0;; ++attempt) {
            temporary_ = TemporaryName();
            if (LinkUnnamed(fd_, dir_, temporary_)) break;
            temporary_.clear();
            if (errno != EEXIST || attempt == 100) return Fail(error, errno);
        }
    }
    if (way_ != Way::NewFile || !RenameNew(dir_, temporary_, base_)) {
        if (way_ == Way::NewFile && errno != EEXIST) return Fail(error, errno);
        // Another writer may have put its own picture under the name since the file was
        // opened: the last complete picture takes the name. A name that has become anything
        // but a regular file is not the file that was opened.
        struct stat now {};
        if (fstatat(dir_, base_.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISREG(now.st_mode))
            return Fail(error, "another kind of file took its name while it was written");
        if (renameat(dir_, temporary_.c_str(), dir_, base_.c_str()) != 0) return Fail(error, errno);
    }
    temporary_.clear();
    Untrack(pendingSlot_);
    pendingSlot_ = -1;
    return true;
}

void OutputFile::DropTemporary() {
    if (fd_ >= 0 && way_ != Way::Descriptor) close(fd_);
    fd_ = -1;
    if (!temporary_.empty()) unlinkat(dir_, temporary_.c_str(), 0);
    temporary_.clear();
    Untrack(pendingSlot_);
    pendingSlot_ = -1;
}

void OutputFile::Discard() {
    DropTemporary();
    if (dir_ >= 0) close(dir_);
    dir_ = -1;
}

void PrepareStandardStreams() {
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        // The lowest free number is the one just found closed. Close-on-exec, as every
        // descriptor of the program's own: a name for it is not a descriptor given.
        const int opened = open("/dev/null", (fd == STDOUT_FILENO ? O_RDONLY : O_RDWR) | O_CLOEXEC);
        if (opened >= 0 && opened != fd) close(opened);
    }
}

void RemoveTemporaryFilesOnSignals() {
    struct sigaction action {};
    action.sa_sigaction = RemovePendingFilesAndEnd;
    action.sa_flags = SA_SIGINFO;
    sigfillset(&action.sa_mask);
    for (int signal = 1; signal < NSIG; ++signal) {
        if (!EndsTheProgram(signal)) continue;
        // A signal the caller's parent left ignored stays ignored; the C library keeps a few
        // numbers for itself, which sigaction refuses.
        if (sigaction(signal, nullptr, &previousActions[signal]) != 0 ||
            previousActions[signal].sa_handler == SIG_IGN)
            continue;
        sigaction(signal, &action, nullptr);
    }
}
