/*
 * Encodes pictures as an animated GIF through giflib, whose bytes go to an OutputFile. Open must
 * succeed before Add, and Finish comes last: it ends the GIF and then commits the file. Add turns
 * a picture into colour indices, compares them with shown_, and writes just the rectangle that
 * changed. Failures go through Failed, which sets the message and returns false.
 */
#include "tools/gif_file.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace {

constexpr int ColourBits = 2;

struct Box {
    int32_t left, top, right, bottom;  // right and bottom exclusive
};

// The top byte is masked off, so 0xFFFF0000 and 0x00FF0000 both give 2. The results are positions
// in the Colours table in Open, so the two must keep the same order.
int Index(Pixel p) {
    switch (p & 0xFFFFFFu) {
        case 0x000000u:
            return 0;
        case 0xFFFFFFu:
            return 1;
        case 0xFF0000u:
            return 2;
        default:
            return -1;
    }
}

// The full size is returned whatever happens, so giflib does not notice a failed write; Add learns
// of it from out_.Check and Finish from Commit.
int WriteBytes(GifFileType* gif, const GifByteType* data, int size) {
    static_cast<OutputFile*>(gif->UserData)->Write(data, static_cast<size_t>(size));
    return size;
}

// The smallest box holding every pixel where `next` differs from `shown`, both `width` x
// `height`; 1 x 1 when none does.
Box Changed(const std::vector<uint8_t>& shown, const std::vector<uint8_t>& next, int32_t width,
            int32_t height) {
    Box box{width, height, 0, 0};
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* a = shown.data() + std::ptrdiff_t{y} * width;
        const uint8_t* b = next.data() + std::ptrdiff_t{y} * width;
        if (std::memcmp(a, b, size_t(width)) == 0) continue;
        // memcmp found a difference in this row, so both scans stop inside it. With width 8 and
        // differences at 2 and 5, the row gives left 2 and right 6.
        int32_t first = 0, last = width - 1;
        while (a[first] == b[first]) ++first;
        while (a[last] == b[last]) --last;
        box = {std::min(box.left, first), std::min(box.top, y), std::max(box.right, last + 1),
               y + 1};
    }
    // last + 1 is at least 1, so right is still 0 only when no row differed.
    if (box.right == 0) return {0, 0, 1, 1};
    return box;
}

}  // namespace

GifWriter::~GifWriter() {
    // Reached with gif_ set when Finish was not called. Closing still writes through out_, which
    // outlives this body.
    if (gif_ != nullptr) EGifCloseFile(gif_, nullptr);
}

bool GifWriter::Open(const std::string& name, std::string& error) {
    name_ = name;
    if (!out_.Open(name, error)) return false;
    int code = 0;
    gif_ = EGifOpen(&out_, WriteBytes, &code);
    if (gif_ == nullptr) return Failed(error, code);
    static constexpr GifColorType Colours[4] = {{0, 0, 0}, {255, 255, 255}, {255, 0, 0}, {0, 0, 0}};
    ColorMapObject* map = GifMakeMapObject(4, Colours);
    if (map == nullptr) return Failed(error, E_GIF_ERR_NOT_ENOUGH_MEM);
    // The version goes out with the screen descriptor, so it must be set first.
    EGifSetGifVersion(gif_, true);
    const int status = EGifPutScreenDesc(gif_, width_, height_, ColourBits, 0, map);
    GifFreeMapObject(map);
    if (status != GIF_OK) return Failed(error, gif_->Error);
    // The application extension that makes viewers repeat the animation; 0 is forever.
    static constexpr GifByteType Loop[] = {1, 0, 0};
    if (EGifPutExtensionLeader(gif_, APPLICATION_EXT_FUNC_CODE) != GIF_OK ||
        EGifPutExtensionBlock(gif_, 11, "NETSCAPE2.0") != GIF_OK ||
        EGifPutExtensionBlock(gif_, sizeof Loop, Loop) != GIF_OK ||
        EGifPutExtensionTrailer(gif_) != GIF_OK)
        return Failed(error, gif_->Error);
    return true;
}

bool GifWriter::Add(const Picture& picture, std::string& error) {
    if (picture.Width() != width_ || picture.Height() != height_)
        return Failed(error, "a picture's size differs from the animation's");
    // The whole picture is converted before anything is written, so a refused colour leaves no
    // partial image in the stream.
    std::vector<uint8_t> next(size_t(width_) * size_t(height_));
    for (size_t i = 0; i < next.size(); ++i) {
        const int index = Index(picture.Data()[i]);
        if (index < 0)
            return Failed(error, "a picture holds a colour other than black, white and red");
        next[i] = static_cast<uint8_t>(index);
    }
    const bool first = shown_.empty();
    const Box box = first ? Box{0, 0, width_, height_} : Changed(shown_, next, width_, height_);

    GraphicsControlBlock control{};
    // Each image stays on the canvas, which is what lets the next one cover only its changes.
    control.DisposalMode = DISPOSE_DO_NOT;
    control.DelayTime = delay_;
    control.TransparentColor = NO_TRANSPARENT_COLOR;
    GifByteType extension[4];
    EGifGCBToExtension(&control, extension);
    if (EGifPutExtension(gif_, GRAPHICS_EXT_FUNC_CODE, sizeof extension, extension) != GIF_OK ||
        EGifPutImageDesc(gif_, box.left, box.top, box.right - box.left, box.bottom - box.top, false,
                         nullptr) != GIF_OK)
        return Failed(error, gif_->Error);
    line_.resize(static_cast<size_t>(box.right - box.left));
    for (int32_t y = box.top; y < box.bottom; ++y) {
        // With width_ 10, left 3 and y 2, the row starts at index 23.
        const std::ptrdiff_t row = std::ptrdiff_t{y} * width_ + box.left;
        std::copy_n(next.begin() + row, line_.size(), line_.begin());
        if (EGifPutLine(gif_, line_.data(), static_cast<int>(line_.size())) != GIF_OK)
            return Failed(error, gif_->Error);
    }
    shown_ = std::move(next);
    // A write that failed ends the animation here, not after the pictures still to come.
    return out_.Check(error);
}

bool GifWriter::Finish(std::string& error) {
    int code = 0;
    const int status = EGifCloseFile(gif_, &code);
    // Cleared even on failure, so that the destructor does not close it again.
    gif_ = nullptr;
    if (status != GIF_OK) return Failed(error, code);
    return out_.Commit(error);
}

bool GifWriter::Failed(std::string& error, int code) {
    const char* what = GifErrorString(code);
    return Failed(error, what != nullptr ? what : "GIF error");
}

bool GifWriter::Failed(std::string& error, const char* what) {
    error = CannotWrite(name_, what);
    return false;
}
