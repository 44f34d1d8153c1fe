#pragma once
// Qt's QT_SCALE_FACTOR, the user's scale for the whole of an application, and
// QT_SCREEN_SCALE_FACTORS, one scale for each screen, bounded before Qt reads them. Qt takes
// any number it parses: 0 or a negative makes a window of nothing, 1e-9 one whose sizes divide
// by zero, and 100 or 1e300 one of tens of thousands of pixels a side, whose pixels take
// gigabytes.

#include <QString>

// Leaves a QT_SCALE_FACTOR from 1 to `largest` as it is; takes away one that is not a positive
// finite number (Qt's own 1 then), and sets one outside that range to its nearer end. Qt
// ignores a setting it cannot parse; so does this. Not below 1: there Qt's own widgets are not
// drawn whole (the sliders lose their grooves and handles), and where the usual window does
// not fit at 1 the window takes a fraction of its layout instead.
// `largest`: the factor at which the usual window would just cover the screen where that is
// known, else PictureScale::Maximum (never more than that); 1 where it is less.
void BoundScaleFactor(double largest);

// The same for each entry of QT_SCREEN_SCALE_FACTORS, after BoundScaleFactor: Qt multiplies a
// screen's factor by QT_SCALE_FACTOR, so that each product lies from 1 to `largest` (each factor
// at least 1).
void BoundScreenScaleFactors(double largest);

// A value of QT_SCREEN_SCALE_FACTORS with each factor bounded to 1..`top` (top >= 1). The value
// is read as Qt reads it: entries split at ';', each a factor or NAME=FACTOR (the name ends at
// the last '='), and by position the n-th entry Qt keeps is the n-th screen's. Entries Qt drops
// (no number, 0 or less, NaN) are dropped here too, which leaves the positions as Qt counts
// them; an infinite factor is 1, as an infinite QT_SCALE_FACTOR is. The entries kept keep
// their text where their factors stay; `spec` itself comes back where nothing changes.
QString BoundedScreenFactors(const QString& spec, double top);
