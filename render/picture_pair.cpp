#include "render/picture_pair.h"

Picture& PicturePair::Begin() {
    backBanded_ = false;
    before_ = latest_;
    latest_ = back_;
    return *pictures_[back_];
}

void PicturePair::DrawsOver() {
    backBanded_ = false;
    if (before_ != back_) *pictures_[back_] = *pictures_[before_];
}

void PicturePair::Damage(std::vector<PixelBox>& boxes) {
    boxes.clear();
    const Picture& next = *pictures_[back_];
    // Outside what each drew since its last whole fill, each picture has its ground colour.
    if (shown_ < 0 || next.Ground() != pictures_[shown_]->Ground()) {
        boxes.push_back(next.Whole());
        return;
    }
    next.DrawnBands(bands_[back_]);
    backBanded_ = true;
    const std::vector<PixelBox>& drawn = bands_[back_];
    const std::vector<PixelBox>& shown = bands_[shown_];
    for (std::size_t i = 0; i < drawn.size(); ++i) {
        const PixelBox band = drawn[i].Union(shown[i]);
        if (band.Empty()) continue;
        PixelBox* above = boxes.empty() ? nullptr : &boxes.back();
        if (above != nullptr && above->bottom == band.top && above->left == band.left &&
            above->right == band.right) {
            above->bottom = band.bottom;
        } else {
            boxes.push_back(band);
        }
    }
}

void PicturePair::Shown() {
    // Its bands, for the damage of the pictures to come while it is on the screen.
    if (!backBanded_) pictures_[back_]->DrawnBands(bands_[back_]);
    backBanded_ = false;
    pictures_[back_]->TakeChanges();
    shown_ = back_;
    back_ = 1 - back_;
}
