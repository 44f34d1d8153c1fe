/*
 * Alternates drawing between two pictures, remembering which was drawn last.
 */
#include "app/qt/picture_pair.h"

Picture& PicturePair::Begin() {
    before_ = latest_;
    latest_ = back_;
    return *pictures_[back_];
}

void PicturePair::DrawsOver() {
    // Equal after a second Begin without Shown: the back picture already holds the last drawing.
    if (before_ != back_) *pictures_[back_] = *pictures_[before_];
}

void PicturePair::Shown() {
    screen_.Shown();
    pictures_[back_]->TakeChanges();
    back_ = 1 - back_;
}
