#pragma once
// Where polyhedra-render writes a file: the name given on the command line, taken as a shell
// redirection would take it, except that a regular file is replaced atomically. This is the
// contract of the POSIX implementation (output_file.cpp); output_file_win32.cpp keeps it as far
// as Windows has the same things, and says where it differs.
//
//  - "-" is standard output.
//  - A symbolic link is followed (through any number of links, up to the system's limit) and
//    what it finally names is treated by the rules below, beside the link's target.
//  - A device, a named pipe or a socket that is there is written in place, never replaced.
//  - A regular file, or a name that does not exist yet, is written in full under a temporary
//    name in the same folder and renamed into place on Commit(), so that no half-written file
//    is ever seen under the name. A new file gets the mode the umask gives (0666 & ~umask); a
//    replaced one keeps its own permission bits.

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
    // Writes out what is buffered and, for a temporary file, moves it into place. On failure
    // returns false, removes the temporary file and sets `error`.
    bool Commit(std::string& error);

private:
    static constexpr size_t kBufferSize = size_t{64} * 1024;

    void Flush();
    bool Fail(std::string& error, int err);
    void Discard();

    std::string name_;   // as given, for messages
    std::string final_;  // the name a temporary file is renamed to; empty when in place
    std::string temporary_;
    int fd_ = -1;
    int pendingSlot_ = -1;  // where a signal handler finds the temporary file
    bool ownFd_ = false;    // false for standard output, which stays open
    int error_ = 0;         // errno of the first failed write
    std::vector<uint8_t> buffer_;
};

// SIGINT, SIGTERM and SIGHUP (unless ignored; on Windows, Ctrl+C, Ctrl+Break and closing the
// console) remove the temporary files being written before
// they end the program as they would have.
void RemoveTemporaryFilesOnSignals();

// Readies the standard streams before any file is opened. On POSIX systems: descriptors 0, 1
// and 2 are made sure to be open, so that no file the program opens takes the number of a
// closed standard stream (a closed standard output is replaced by /dev/null opened for reading
// only: what is written to it still fails, as it must), and a reader that goes away (SIGPIPE)
// is a failed write like any other, reported and exit status 2.
void PrepareStandardStreams();
