#include "render/picture_pair.h"

Picture& PicturePair::Begin() {
    before_ = latest_;
    latest_ = back_;
    return *pictures_[back_];
}

void PicturePair::DrawsOver() {
    if (before_ != back_) *pictures_[back_] = *pictures_[before_];
}

PixelBox PicturePair::Damage() const {
    const Picture& next = *pictures_[back_];
    if (shown_ < 0) return next.Whole();
    const Picture& shown = *pictures_[shown_];
    // Outside both drawn boxes each picture has its ground colour.
    if (next.Ground() != shown.Ground()) return next.Whole();
    return next.DrawnBox().Union(shown.DrawnBox());
}

void PicturePair::Shown() {
    pictures_[back_]->TakeChanges();
    shown_ = back_;
    back_ = 1 - back_;
}
