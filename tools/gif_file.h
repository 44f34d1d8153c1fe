#pragma once
// Writing pictures as one looping animated GIF.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "render/picture.h"
#include "tools/output_file.h"

struct GifFileType;

// The pictures hold only black, white and red: the file has a four-entry colour table (two bits
// a pixel). After the first, each picture is stored as the smallest rectangle that holds every
// pixel that differs from the one before it. (Leaving the pixels that did not change
// transparent makes the file larger: the lines they cut are as many as the lines drawn.)
class GifWriter {
public:
    // Pictures of `width` x `height` pixels shown for `delayCentiseconds` each, the whole
    // sequence repeated forever.
    GifWriter(int32_t delayCentiseconds, int32_t width, int32_t height)
        : delay_(delayCentiseconds), width_(width), height_(height) {}
    GifWriter(const GifWriter&) = delete;
    GifWriter& operator=(const GifWriter&) = delete;
    ~GifWriter();

    // Each call returns false on failure and sets `error` to one line saying what failed.
    // `name` is taken as OutputFile takes it.
    bool Open(const std::string& name, std::string& error);
    bool Add(const Picture& picture, std::string& error);
    bool Finish(std::string& error);

private:
    bool Failed(std::string& error, int code);  // a giflib error code
    bool Failed(std::string& error, const char* what);

    int32_t delay_;
    int32_t width_, height_;
    std::string name_;
    OutputFile out_;
    GifFileType* gif_ = nullptr;
    std::vector<uint8_t> shown_;  // the colour index of every pixel now on show
    std::vector<uint8_t> line_;
};
