// What OutputFile does the same on every system: the buffer, and the one line of a failure.
// Opening, flushing, committing and discarding are each system's (output_file.cpp,
// output_file_win32.cpp).

#include <cstring>

#include "app/quoted_text.h"
#include "tools/output_file.h"

OutputFile::~OutputFile() {
    Discard();
}

void OutputFile::Write(const void* data, size_t size) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    while (size > 0 && error_ == 0) {
        const size_t room = BufferSize - buffer_.size();
        const size_t take = size < room ? size : room;
        buffer_.insert(buffer_.end(), bytes, bytes + take);
        bytes += take;
        size -= take;
        if (buffer_.size() == BufferSize) Flush();
    }
}

bool OutputFile::Check(std::string& error) {
    return error_ == 0 || Fail(error, error_);
}

bool OutputFile::Fail(std::string& error, int err) {
    return Fail(error, std::strerror(err));
}

bool OutputFile::Fail(std::string& error, const std::string& what) {
    Discard();
    error = CannotWrite(name_, what);
    return false;
}

std::string CannotWrite(const std::string& name, const std::string& what) {
    return (name == "-" ? std::string("cannot write to standard output")
                        : "cannot write " + Quoted(name)) +
           ": " + what;
}
