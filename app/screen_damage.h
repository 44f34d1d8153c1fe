#pragma once
// What a screen that keeps the last picture given to it must be sent of the next one. A picture
// has its ground colour outside what it drew since its last whole fill, so two pictures of one
// ground differ only where either drew: in the bands of rows that the lines and boxes of either
// cross, each band as wide as they reach in it (ScreenDamage), or the tiles of 16 x 16 device
// pixels that they pass through (TileDamage). Both are finer than the changed box round them
// all, which a turning wireframe leaves mostly as it was: the bands for a screen whose cost per
// box is high (a compositor), the tiles for one that pays mostly for the pixels it copies (an X
// server at the larger scales). bench/README.md has the measurements.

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

class TileDamage {
public:
    static constexpr int32_t Tile = 16;  // device pixels

    // As ScreenDamage::Damage, in runs of the tiles that hold a drawn pixel of either picture
    // (clipped to the picture): a tile row's runs left to right and as high, the rows top to
    // bottom (YX-banded), at most MostBoxes(next.Scale()) of them.
    void Damage(const Picture& next, std::vector<PixelBox>& boxes);
    void Shown();
    void Forget() { known_ = false; }
    static int32_t MostBoxes(PictureScale scale);

private:
    // Marks in next_ the tiles that the pixels of `next` drawn since its last whole fill lie in.
    void MarkDrawn(const Picture& next);
    void MarkBox(const PixelBox& box);  // device pixels, inside the picture
    void MarkLine(PictureScale scale, const Picture::Drawn& line);

    int32_t columns_ = 0, rows_ = 0, width_ = 0, height_ = 0;
    std::vector<uint8_t> shown_, next_;  // 1: a tile with a drawn pixel
    Pixel shownGround_ = 0, nextGround_ = 0;
    bool known_ = false;
};
