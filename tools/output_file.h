#pragma once
// Where polyhedra-render writes a file: the name given on the command line, taken as the
// shell's `>` takes it (the same opens, so the same permissions and the kernel's own guards),
// except that a regular file is replaced only once its new content is complete. This is the
// contract of the POSIX implementation (output_file.cpp); output_file_win32.cpp keeps it as far
// as Windows has the same things, and says where it differs.
//
//  - "-", /dev/stdin, /dev/stdout, /dev/stderr, /dev/fd/N and /proc/self/fd/N are the
//    descriptor the program was started with, written as it is: from where it stands, appending
//    where it was opened to append; nothing is opened, emptied or replaced. A descriptor that
//    was not open at the start is "Bad file descriptor".
//  - A symbolic link is opened by the kernel as `>` opens it (protected symlinks and the
//    target's permissions apply) and its target is written in place, the same file: emptied
//    when the first bytes go out. A dangling link's target is created as `>` creates it.
//  - A device, a named pipe or a socket is written in place, never replaced.
//  - A regular file must be one the caller may open for writing ("Permission denied"
//    otherwise, the file left as it is). Its new content goes to an unnamed file in the same
//    folder (O_TMPFILE) that takes the name when complete, replacing the old file whole; where
//    the file system has no unnamed files, to a short hidden name beside it (.polyhedra-XXXXXX).
//    The new file gets the old one's owner, group and permission bits (but for set-user-ID and
//    set-group-ID), or the write is refused where they cannot be given. A new file gets what
//    `>` would give it: 0666 less the umask, and the folder's default ACL.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class OutputFile {
public:
    OutputFile() = default;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    // Removes the temporary file of a write that was not committed.
    ~OutputFile();

    // Opens `name`; on failure returns false and sets `error` to one line saying what failed.
    bool Open(const std::string& name, std::string& error);
    // Buffers `size` bytes. After a failed write further bytes are dropped; Commit() reports it.
    void Write(const void* data, size_t size);
    // False once a write has failed (a full disk, a reader gone): the write is then given up,
    // as Commit() would, with `error` set, so that the caller stops at the first failure.
    bool Check(std::string& error);
    // Writes out what is buffered and, for a replaced or new regular file, puts it in place. On
    // failure returns false, removes the temporary file and sets `error`.
    bool Commit(std::string& error);

private:
    static constexpr size_t BufferSize = size_t{64} * 1024;
    // How the bytes reach the name.
    enum class Way {
        Descriptor,   // a descriptor the program was given, left open
        InPlace,      // a file of its own opened, written where it is
        NewFile,      // a temporary file that takes the name when complete
        Replacement,  // the same, in the place of an existing file
    };

    void Flush();
    bool Fail(std::string& error, int err);
    bool Fail(std::string& error, const std::string& what);
    void Discard();
    // Closes and removes the temporary file (POSIX), the folder kept open.
    void DropTemporary();
    // Writes the existing file open as `fd` in place instead of replacing it (POSIX).
    bool WriteInPlace(int fd);
    // Creates the temporary file in dir_ (POSIX), its name (if it has one) tracked for the
    // signals; false with errno set on failure.
    bool CreateTemporary();
    // Gives the completed temporary file its name (each system's own).
    bool PutInPlace(std::string& error);

    std::string name_;  // as given, for messages
    Way way_ = Way::Descriptor;
    int fd_ = -1;
    bool emptyFirst_ = false;  // a file written in place, emptied when the first bytes go out
    std::string temporary_;    // the temporary file's name, while it has one
    std::string final_;        // the name it takes (Windows)
    int dir_ = -1;             // the folder of the name (POSIX)
    std::string base_;         // the name's last part (POSIX)
    int pendingSlot_ = -1;     // where a signal handler finds the temporary file
    int error_ = 0;            // errno of the first failed write
    std::vector<uint8_t> buffer_;
};

// The one line of a failed write: "cannot write 'NAME': WHAT", or "cannot write to standard
// output: WHAT" for "-", the name quoted as every message quotes one.
std::string CannotWrite(const std::string& name, const std::string& what);

// Whether `name` is standard output by any name it goes by: "-", a descriptor named as above
// that is standard output, or any name for the same file as standard output (but for a
// character device, a terminal or /dev/null, which takes any number of writers).
bool IsStandardOutput(const std::string& name);

// What --help says of how FILE is taken on this system: lines of at most 79 columns.
extern const char FileHelp[];

// Every signal whose default ends the program (on Windows, Ctrl+C, Ctrl+Break and closing the
// console), unless the caller left it ignored, removes the temporary files being written before
// it ends the program as it would have.
void RemoveTemporaryFilesOnSignals();

// Readies the standard streams before any file is opened. On POSIX systems: descriptors 0, 1
// and 2 are made sure to be open, so that no file the program opens takes the number of a
// closed standard stream (a closed standard output is replaced by /dev/null opened for reading
// only: what is written to it still fails, as it must), and a write that a signal would end
// the program for (a reader gone, SIGPIPE; the file size limit, SIGXFSZ) fails instead, to be
// reported and exit status 2 like any other.
void PrepareStandardStreams();
