#include "app/qt/program_icon.h"

#include <QDir>
#include <QImage>
#include <QImageReader>
#include <QPixmap>

// Outside any namespace, as the resource's initialiser requires.
static void LoadIconResource() {
    Q_INIT_RESOURCE(program_icon);
}

QIcon ProgramIcon() {
    // The library is static: nothing else would keep the resource's initialiser in the program.
    LoadIconResource();
    QIcon icon;
    // The sizes are the file names: 16.png ... 128.png. Each is read as PNG, by Qt's own PNG
    // reader: a reader left to guess would load and ask every image format plugin first.
    for (const QString& name : QDir(QStringLiteral(":/icons")).entryList(QDir::Files)) {
        QImageReader reader(QStringLiteral(":/icons/") + name, "png");
        reader.setAutoDetectImageFormat(false);
        const QImage image = reader.read();
        if (!image.isNull()) icon.addPixmap(QPixmap::fromImage(image));
    }
    return icon;
}
