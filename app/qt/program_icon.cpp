#include "app/qt/program_icon.h"

#include <QDir>

// Outside any namespace, as the resource's initialiser requires.
static void LoadIconResource() {
    Q_INIT_RESOURCE(program_icon);
}

QIcon ProgramIcon() {
    // The library is static: nothing else would keep the resource's initialiser in the program.
    LoadIconResource();
    QIcon icon;
    // The sizes are the file names: 16.png ... 256.png.
    for (const QString& name : QDir(QStringLiteral(":/icons")).entryList(QDir::Files))
        icon.addFile(QStringLiteral(":/icons/") + name);
    return icon;
}
