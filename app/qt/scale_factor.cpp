/*
 * Rewrites Qt's two scale variables in the environment so that their usable factors lie between 1
 * and a top the caller bounds. Qt reads them as the application object is made, so both calls come
 * before that. The whole factor is bounded first, because the room left for the screens' own
 * factors is the top divided by it.
 */
#include "app/qt/scale_factor.h"

#include <QByteArray>
#include <QStringList>
#include <QtGlobal>
#include <algorithm>
#include <cmath>

#include "app/layout.h"

namespace {

constexpr char ScaleFactorName[] = "QT_SCALE_FACTOR";
constexpr char ScreenFactorsName[] = "QT_SCREEN_SCALE_FACTORS";

// The largest factor a window may have: `largest` within 1..PictureScale::Maximum, the
// maximum where it is not known.
double TopFactor(double largest) {
    // NaN stands for an unknown size and is replaced first, since std::clamp would pass it
    // through. A screen smaller than the usual window still gives 1.
    return std::clamp(std::isnan(largest) ? PictureScale::Maximum : largest, 1.0,
                      PictureScale::Maximum);
}

QString Number(double value) {
    // 17 significant digits read back as the same double.
    return QString::number(value, 'g', 17);
}

}  // namespace

void BoundScaleFactor(double largest) {
    if (!qEnvironmentVariableIsSet(ScaleFactorName)) return;
    bool parsed = false;
    const double factor = qEnvironmentVariable(ScaleFactorName).toDouble(&parsed);
    if (!parsed) return;
    if (!(factor > 0) || !std::isfinite(factor)) {
        qunsetenv(ScaleFactorName);
        return;
    }
    const double bounded = std::clamp(factor, 1.0, TopFactor(largest));
    if (bounded != factor) qputenv(ScaleFactorName, Number(bounded).toLatin1());
}

void BoundScreenScaleFactors(double largest) {
    if (!qEnvironmentVariableIsSet(ScreenFactorsName)) return;
    // What is left of QT_SCALE_FACTOR is a number from 1 to the top, or nothing (1).
    bool parsed = false;
    double whole = qEnvironmentVariable(ScaleFactorName).toDouble(&parsed);
    if (!parsed || !(whole >= 1)) whole = 1;
    const QString spec = qEnvironmentVariable(ScreenFactorsName);
    // The two factors multiply: with a top of 3 and a whole factor of 2, a screen may have 1.5.
    const QString bounded = BoundedScreenFactors(spec, std::max(1.0, TopFactor(largest) / whole));
    if (bounded != spec) qputenv(ScreenFactorsName, bounded.toLocal8Bit());
}

QString BoundedScreenFactors(const QString& spec, double top) {
    QStringList kept;
    bool changed = false;
    for (const QString& entry : spec.split(u';')) {
        const qsizetype equals = entry.lastIndexOf(u'=');
        const QString name = equals < 0 ? QString() : entry.left(equals + 1);  // with its '='
        bool parsed = false;
        const double factor = entry.mid(equals + 1).toDouble(&parsed);
        if (!parsed || !(factor > 0)) {
            changed = true;
            continue;
        }
        // With a top of 1.5, "A=2;1.25" becomes "A=1.5;1.25"; infinity becomes 1, not the top.
        const double bounded = std::isinf(factor) ? 1.0 : std::clamp(factor, 1.0, top);
        if (bounded == factor) {
            kept.append(entry);
        } else {
            kept.append(name + Number(bounded));
            changed = true;
        }
    }
    return changed ? kept.join(u';') : spec;
}
