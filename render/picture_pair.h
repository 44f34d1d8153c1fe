#pragma once
// Two pictures that take turns on a screen that keeps the last one given to it (a Wayland
// compositor's buffers): while one is on the screen, the next picture is drawn into the other,
// which then goes to the screen with the boxes where it differs from the one there.
//
// A picture drawn from a fill of the whole picture (as the renderer draws every one) is whole in
// either: the fill sets again only what that picture drew itself. A picture drawn over the last
// one (without such a fill) first takes a copy of it (DrawsOver). The boxes given with a picture
// hold every pixel in which it differs from the one on the screen.

#include <array>
#include <cstdint>
#include <vector>

#include "render/picture.h"

class PicturePair {
public:
    // Both equal and at one scale, neither on the screen yet. They must outlive the pair.
    PicturePair(Picture& first, Picture& second) : pictures_{&first, &second} {}

    // Which of the two the next picture is drawn into (0: first); never the one on the screen.
    int32_t BackIndex() const { return back_; }
    // The start of a picture: the back one, from now on the latest drawn.
    Picture& Begin();
    // Makes the back picture a copy of the one drawn before it (call after Begin, before any
    // operation), for a picture drawn over the last.
    void DrawsOver();
    // Where the back picture differs from the one on the screen, in a few boxes: all of it
    // before the first, otherwise the bands of rows that hold a difference (Picture's
    // DrawnBands of both), those of equal columns one above the other as one box. Into
    // `boxes`; none when the two are the same.
    void Damage(std::vector<PixelBox>& boxes);
    // The back picture has gone to the screen: the other one is the back one now.
    void Shown();

private:
    std::array<Picture*, 2> pictures_;
    // Each picture's DrawnBands: the shown one's as it went to the screen, the back one's as
    // at the last Damage while backBanded_ (nothing drawn since).
    std::array<std::vector<PixelBox>, 2> bands_;
    bool backBanded_ = false;
    int32_t back_ = 0;
    int32_t latest_ = 0;  // the picture drawn last
    int32_t before_ = 0;  // the one drawn before it
    int32_t shown_ = -1;  // the one on the screen; none yet
};
