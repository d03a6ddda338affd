/*
 * Builds icons from compiled-in Qt resources: each QIcon gets name-32, name-48, name-64 and
 * name-128.png, for example velmir-48.png, and Qt picks the size for each use.
 */
#include "help/program_icons.h"

namespace velmir {

namespace {

QIcon iconFromResources(const QString& name) {
    QIcon icon;
    for (int size : {32, 48, 64, 128})
        icon.addFile(QStringLiteral(":/velmir/icons/%1-%2.png").arg(name).arg(size),
                     QSize(size, size));
    return icon;
}

} // namespace

QIcon programIcon() {
    return iconFromResources(QStringLiteral("velmir"));
}

QIcon iconImageOn() {
    return programIcon();
}

QIcon iconImageOff() {
    return iconFromResources(QStringLiteral("velmir_off"));
}

} // namespace velmir
