// The canvas every backend shares: what its presenter is asked for and to show, and when.

#include "app/picture_canvas.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Hands out its picture, or none while `drawable` is false (as the paused web page does);
// records each box, and refuses it while `visible` is false (as a hidden window's backend
// does); records what each picture's start said.
struct RecordingPresenter final : CanvasPresenter {
    Picture* BeginPicture() override { return drawable ? &picture : nullptr; }
    void StartPicture(bool wholeFill) override { starts.push_back(wholeFill); }
    bool Present(const PixelBox& box) override {
        boxes.push_back(box);
        return visible;
    }
    Picture picture;
    std::vector<PixelBox> boxes;
    std::vector<bool> starts;
    bool drawable = true, visible = true;
};

void DrawLine(DrawSurface& surface, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    ASSERT_TRUE(surface.BeginDrawing());
    surface.Line(x1, y1, x2, y2, Red);
    surface.EndDrawing();
}
// A picture that draws nothing.
void DrawNothing(DrawSurface& surface) {
    ASSERT_TRUE(surface.BeginDrawing());
    surface.EndDrawing();
}

TEST(PictureCanvasTest, EachPictureHandsItsChangedBoxToThePresenterOnce) {
    RecordingPresenter presenter;
    presenter.picture.TakeChanges();  // as if the white start were shown
    PictureCanvas canvas(presenter);
    DrawLine(canvas, 10, 20, 30, 25);
    DrawNothing(canvas);
    EXPECT_EQ(presenter.boxes, (std::vector<PixelBox>{{10, 20, 31, 26}, {}}));
    EXPECT_EQ(presenter.picture.Changed(), PixelBox{}) << "taken from the picture";
    presenter.drawable = false;
    EXPECT_FALSE(canvas.BeginDrawing()) << "the presenter says no picture now";
}

TEST(PictureCanvasTest, ThePresenterHearsOncePerPictureWhetherItBeginsWithAWholeFill) {
    RecordingPresenter presenter;
    PictureCanvas canvas(presenter);
    ASSERT_TRUE(canvas.BeginDrawing());
    canvas.FillBox(0, 0, PictureWidth, PictureHeight, Black);
    canvas.FillBox(0, 0, PictureWidth, PictureHeight, Black);
    canvas.EndDrawing();
    ASSERT_TRUE(canvas.BeginDrawing());
    canvas.FillBox(0, 0, 10, 10, Black);
    canvas.EndDrawing();
    DrawLine(canvas, 1, 1, 2, 2);
    DrawNothing(canvas);
    EXPECT_EQ(presenter.starts, (std::vector<bool>{true, false, false, false}));
}

TEST(PictureCanvasTest, WhatAPresenterRefusesIsShownWithTheNextPicture) {
    RecordingPresenter presenter;
    PictureCanvas canvas(presenter);
    presenter.visible = false;
    DrawLine(canvas, 0, 0, 0, 0);    // the whole picture: it starts all changed
    DrawLine(canvas, 5, 5, 10, 10);  // still refused
    presenter.visible = true;
    DrawLine(canvas, 600, 400, 601, 401);
    DrawNothing(canvas);
    EXPECT_EQ(presenter.boxes,
              (std::vector<PixelBox>{
                  Picture::UnscaledWhole, Picture::UnscaledWhole, Picture::UnscaledWhole, {}}));
}

}  // namespace
