#pragma once
// Qt's QT_SCALE_FACTOR, the user's scale for the whole of an application, bounded before Qt
// reads it. Qt takes any number it parses: 0 or a negative makes a window of nothing, and 100
// or 1e300 one of tens of thousands of pixels a side, whose pixels take gigabytes.

// Leaves a QT_SCALE_FACTOR from 1 to `largest` as it is; takes away one that is not a positive
// finite number (Qt's own 1 then), and sets one outside that range to its nearer end. Qt
// ignores a setting it cannot parse; so does this. Not below 1: there Qt's own widgets are not
// drawn whole (the sliders lose their grooves and handles), and where the usual window does
// not fit at 1 the window takes a fraction of its layout instead.
// `largest`: the factor at which the usual window would just cover the screen where that is
// known, else PictureScale::Maximum (never more than that); 1 where it is less.
void BoundScaleFactor(double largest);
