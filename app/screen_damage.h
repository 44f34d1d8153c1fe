#pragma once
// What a screen that keeps the last picture given to it must be sent of the next one. A picture
// has its ground colour outside what it drew since its last whole fill, so two pictures of one
// ground differ only where either drew: in the bands of rows that the lines and boxes of either
// cross, each band as wide as they reach in it. Finer than the changed box round them all, which
// a turning wireframe leaves mostly as it was, and coarse enough that a screen's cost per box
// stays small (bench/README.md has the measurements).

#include <cstdint>
#include <vector>

#include "render/picture.h"

// The picture's rows in bands of `bandRows` rows of the grid (the last one shorter), and for
// each band a box of its rows holding every pixel drawn there since the last whole fill (a few
// pixels wider than they reach; empty where none was), in device pixels. `bands` becomes
// DrawnBandCount(picture.Scale(), bandRows) long.
inline constexpr int32_t BandRows = 32;  // what a compositor's cost per box makes best
int32_t DrawnBandCount(PictureScale scale, int32_t bandRows = BandRows);
void DrawnBands(const Picture& picture, int32_t bandRows, std::vector<PixelBox>& bands);

class ScreenDamage {
public:
    // Bands of `bandRows` rows of the grid, >= 1.
    explicit ScreenDamage(int32_t bandRows = BandRows) : bandRows_(bandRows) {}

    // Where `next` may differ from the picture on the screen, in a few boxes: all of it before
    // the first picture, after Forget, or when the two have different grounds or scales; otherwise
    // the bands of rows that hold a drawn pixel of either, those of equal columns one above the
    // other as one box, top to bottom. Into `boxes` (none when neither drew anything).
    void Damage(const Picture& next, std::vector<PixelBox>& boxes);
    // The picture last given to Damage has gone to the screen as it was then.
    void Shown();
    // The screen no longer holds the picture last shown (it lost its contents).
    void Forget() { known_ = false; }

private:
    int32_t bandRows_;
    std::vector<PixelBox> shown_, next_;  // DrawnBands of the shown picture, of the next
    Pixel shownGround_ = 0, nextGround_ = 0;
    bool known_ = false;  // the screen holds the picture of shown_
};
