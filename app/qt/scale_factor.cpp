#include "app/qt/scale_factor.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <algorithm>
#include <cmath>

#include "app/layout.h"

void BoundScaleFactor(double largest) {
    static constexpr char VariableName[] = "QT_SCALE_FACTOR";
    if (!qEnvironmentVariableIsSet(VariableName)) return;
    bool parsed = false;
    const double factor = qEnvironmentVariable(VariableName).toDouble(&parsed);
    if (!parsed) return;
    if (!(factor > 0) || !std::isfinite(factor)) {
        qunsetenv(VariableName);
        return;
    }
    const double top = std::clamp(std::isnan(largest) ? PictureScale::Maximum : largest, 1.0,
                                  PictureScale::Maximum);
    const double bounded = std::clamp(factor, 1.0, top);
    if (bounded != factor) qputenv(VariableName, QByteArray::number(bounded, 'g', 17));
}
