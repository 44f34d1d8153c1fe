#pragma once
// Two pictures that take turns on a screen that keeps the last one given to it (the Wayland
// present's two buffers): while one is on the screen, the next picture is drawn into the other,
// which then goes to the screen with the boxes where it differs from the one there.
//
// A picture drawn from a fill of the whole picture (as the renderer draws every one) is whole in
// either: the fill sets again only what that picture drew itself. A picture drawn over the last
// one (without such a fill) first takes a copy of it (DrawsOver). The boxes given with a picture
// hold every pixel in which it differs from the one on the screen.

#include <array>
#include <cstdint>
#include <vector>

#include "app/screen_damage.h"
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
    // Where the back picture differs from the one on the screen (ScreenDamage), into `boxes`;
    // none when the two are the same.
    void Damage(std::vector<PixelBox>& boxes) { screen_.Damage(*pictures_[back_], boxes); }
    // The back picture, as at the last Damage, has gone to the screen: the other one is the
    // back one now.
    void Shown();

private:
    std::array<Picture*, 2> pictures_;
    ScreenDamage screen_;
    int32_t back_ = 0;
    int32_t latest_ = 0;  // the picture drawn last
    int32_t before_ = 0;  // the one drawn before it
};
