/*
 * Passes drawing calls to the presenter's current picture and gives it the changed box to show.
 * Drawing calls and EndDrawing need a BeginDrawing that returned true, as they use picture_
 * unchecked.
 */
#include "app/picture_canvas.h"

#include <algorithm>

namespace {

// The part of `box` inside `whole`.
PixelBox Within(const PixelBox& box, const PixelBox& whole) {
    const PixelBox part{std::max(box.left, whole.left), std::max(box.top, whole.top),
                        std::min(box.right, whole.right), std::min(box.bottom, whole.bottom)};
    return part.Empty() ? PixelBox{} : part;
}

}  // namespace

bool PictureCanvas::BeginDrawing() {
    picture_ = presenter_.BeginPicture();
    starting_ = picture_ != nullptr;
    return picture_ != nullptr && picture_->BeginDrawing();
}

void PictureCanvas::FillBox(int32_t x, int32_t y, int32_t width, int32_t height, Colour colour) {
    Start(picture_->CoversWhole(x, y, width, height));
    picture_->FillBox(x, y, width, height, colour);
}

void PictureCanvas::Line(int32_t x1, int32_t y1, int32_t x2, int32_t y2, Colour colour) {
    Start(false);
    picture_->Line(x1, y1, x2, y2, colour);
}

void PictureCanvas::EndDrawing() {
    Start(false);
    picture_->EndDrawing();
    // A box refused before may be of an earlier picture, at another scale.
    const PixelBox box = Within(unshown_, picture_->Whole()).Union(picture_->TakeChanges());
    // A refused box is kept and joined to the next picture's changes, so no part stays stale once
    // the canvas is seen.
    unshown_ = presenter_.Present(box) ? PixelBox{} : box;
}

// Acts once a picture, and must come before the pixels change, since StartPicture may copy the
// last picture in.
void PictureCanvas::Start(bool wholeFill) {
    if (!starting_) return;
    starting_ = false;
    presenter_.StartPicture(wholeFill);
}
