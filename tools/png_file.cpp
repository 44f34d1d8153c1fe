/*
 * Streams a picture through libpng as 8-bit RGB, one row at a time, into an OutputFile. Opening
 * comes first, then encoding, then the commit. Encoding reports only libpng's failures; a failed
 * write stays recorded in the OutputFile until the commit reports it.
 */
#include "tools/png_file.h"

#include <png.h>

#include <csetjmp>
#include <vector>

#include "tools/output_file.h"

namespace {

void WriteBytes(png_structp png, png_bytep data, size_t size) {
    static_cast<OutputFile*>(png_get_io_ptr(png))->Write(data, size);
}

// With a null callback, libpng's default would flush the OutputFile pointer as if it were a FILE*.
void FlushNothing(png_structp) {}

// libpng's own handlers print to stderr; its only errors here are out of memory.
[[noreturn]] void OnError(png_structp png, png_const_charp) {
    png_longjmp(png, 1);
}
void OnWarning(png_structp, png_const_charp) {}

// Encodes the picture into `out`; false when libpng fails.
bool Encode(const Picture& picture, OutputFile& out) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, OnError, OnWarning);
    if (png == nullptr) return false;
    png_infop info = png_create_info_struct(png);
    // Built before setjmp, so a longjmp skips no destructor and the early return frees it.
    std::vector<png_byte> row(size_t(picture.Width()) * 3);
    if (info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, &out, WriteBytes, FlushNothing);
    png_set_IHDR(png, info, static_cast<png_uint_32>(picture.Width()),
                 static_cast<png_uint_32>(picture.Height()), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int32_t y = 0; y < picture.Height(); ++y) {
        for (int32_t x = 0; x < picture.Width(); ++x) {
            const Pixel p = picture.At(x, y);
            // A pixel of 0x112233 gives the bytes 0x11, 0x22, 0x33, red first.
            row[x * 3 + 0] = static_cast<png_byte>(p >> 16);
            row[x * 3 + 1] = static_cast<png_byte>(p >> 8);
            row[x * 3 + 2] = static_cast<png_byte>(p);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

bool WritePng(const Picture& picture, const std::string& name, std::string& error) {
    OutputFile out;
    if (!out.Open(name, error)) return false;
    if (!Encode(picture, out)) {
        // Without a Commit, the destructor of out removes any temporary file.
        error = CannotWrite(name, "the PNG cannot be encoded");
        return false;
    }
    return out.Commit(error);
}
