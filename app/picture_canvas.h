#pragma once
// The canvas of every backend: a DrawSurface that draws into a Picture and, as each picture is
// finished, hands the box that changed to the backend's one hook, which shows it. Toolkit-free:
// each backend owns its pictures (where their pixels must live, and how many, is the backend's
// affair) and the CanvasPresenter, and hands the shell this surface.

#include "render/draw_surface.h"
#include "render/picture.h"

// A backend's side of the canvas.
class CanvasPresenter {
public:
    virtual ~CanvasPresenter() = default;

    // The picture to draw the next one into, once its pixels may be changed (a backend's last
    // present may still be reading them); nullptr when no picture is to be drawn now, and the
    // shell then leaves it out. The same picture each time or another (at another scale, or
    // the other of two buffers that take turns); it lives until the next call.
    virtual Picture* BeginPicture() = 0;
    // Before the picture's first operation, or at its end when it has none: whether that
    // operation fills the whole picture. A backend whose picture does not hold the last one
    // drawn (two buffers taking turns) copies it in when the picture is drawn over it.
    virtual void StartPicture(bool /*wholeFill*/) {}
    // Shows `box` of the picture just finished (possibly empty: nothing changed) before
    // returning, or at least sends it on its way. False when the canvas cannot be seen now (the
    // window minimised, unmapped or not yet exposed): the box is then shown with the next
    // picture's.
    virtual bool Present(const PixelBox& box) = 0;
};

class PictureCanvas final : public DrawSurface {
public:
    // `presenter` must outlive the canvas.
    explicit PictureCanvas(CanvasPresenter& presenter) : presenter_(presenter) {}
    PictureCanvas(const PictureCanvas&) = delete;
    PictureCanvas& operator=(const PictureCanvas&) = delete;

    bool BeginDrawing() override;
    // The picture's, from BeginDrawing on.
    PictureScale Scale() const override { return picture_ ? picture_->Scale() : PictureScale{}; }
    void FillBox(int32_t x, int32_t y, int32_t width, int32_t height, Colour colour) override;
    void Line(int32_t x1, int32_t y1, int32_t x2, int32_t y2, Colour colour) override;
    // Presents what changed since the last picture the presenter showed.
    void EndDrawing() override;

private:
    void Start(bool wholeFill);

    CanvasPresenter& presenter_;
    Picture* picture_ = nullptr;  // the presenter's, from BeginDrawing
    bool starting_ = false;       // between BeginDrawing and the picture's first operation
    PixelBox unshown_;            // changed, and refused by the presenter
};
