#pragma once

#include <QByteArray>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QTemporaryDir>

namespace vl::test {

// Points the offscreen platform at two screens side by side, the operator's
// laptop (LAPTOP, 1280 x 800) and the projector (PROJECTOR, 1920 x 1080), for
// projector mode. Call before the QApplication is made; `folder` holds the
// screens' file and must outlive the application.
inline bool useLaptopAndProjectorScreens(const QTemporaryDir& folder) {
    const QString config = folder.filePath("screens.json");
    QFile f(config);
    if (!f.open(QIODevice::WriteOnly)) return false;
    f.write(R"({"screens": [
        {"name": "LAPTOP", "x": 0, "y": 0, "width": 1280, "height": 800, "logicalDpi": 96, "dpr": 1},
        {"name": "PROJECTOR", "x": 1280, "y": 0, "width": 1920, "height": 1080, "logicalDpi": 96, "dpr": 1}]})");
    f.close();
    qputenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + config).toLocal8Bit());
    return true;
}

// The screen of that name (LAPTOP, PROJECTOR); none when it is not connected.
inline QScreen* screenNamed(const QString& name) {
    for (QScreen* s : QGuiApplication::screens())
        if (s->name() == name) return s;
    return nullptr;
}

} // namespace vl::test
