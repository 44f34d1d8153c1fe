#include "app/qt/scale_factor.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <algorithm>
#include <cmath>

#include "app/layout.h"

void BoundScaleFactor(double largest) {
    static constexpr char kName[] = "QT_SCALE_FACTOR";
    if (!qEnvironmentVariableIsSet(kName)) return;
    bool parsed = false;
    const double factor = qEnvironmentVariable(kName).toDouble(&parsed);
    if (!parsed) return;
    if (!(factor > 0) || !std::isfinite(factor)) {
        qunsetenv(kName);
        return;
    }
    const double top = std::clamp(std::isnan(largest) ? PictureScale::kMaximum : largest, 1.0,
                                  PictureScale::kMaximum);
    const double bounded = std::clamp(factor, 1.0, top);
    if (bounded != factor) qputenv(kName, QByteArray::number(bounded, 'g', 17));
}
