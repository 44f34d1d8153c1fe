// GifWriter on Windows: not available. The system's GIF encoder (WIC) is the one Windows
// brings, and without its animation metadata (the loop and each picture's delay, which wine's
// encoder does not take either) it would make a file that is not the animation asked for.

#include <string>

#include "tools/gif_file.h"

GifWriter::~GifWriter() = default;

bool GifWriter::Open(const std::string&, std::string& error) {
    error = "--gif is not available on Windows; write the pictures with --png";
    return false;
}

bool GifWriter::Add(const Picture&, std::string& error) {
    return Open(name_, error);
}

bool GifWriter::Finish(std::string& error) {
    return Open(name_, error);
}
