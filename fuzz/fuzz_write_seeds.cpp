// fuzz_write_seeds DIR: the layered test fixtures as seeds: whole files in
// DIR/fuzz_layer_reader, their decoded page contents in DIR/fuzz_layer_content.
#include "support/layered_fixtures.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_write_seeds DIR\n");
        return 2;
    }
    const QDir dir(QString::fromLocal8Bit(argv[1]));
    const QString reader = dir.filePath("fuzz_layer_reader"), content = dir.filePath("fuzz_layer_content");
    QDir().mkpath(content);
    for (const vl::test::LayeredFixture& f : vl::test::writeLayeredFixtures(reader)) {
        QPDF pdf;
        pdf.processFile(f.path.toLocal8Bit().constData());
        int n = 0;
        for (QPDFPageObjectHelper page : QPDFPageDocumentHelper(pdf).getAllPages()) {
            std::string data;
            for (QPDFObjectHandle s : page.getPageContents()) {
                auto buffer = s.getStreamData();
                data.append(reinterpret_cast<const char*>(buffer->getBuffer()), buffer->getSize());
            }
            QFile out(QDir(content).filePath(QFileInfo(f.path).baseName() + "-" + QString::number(n++)));
            if (!out.open(QIODevice::WriteOnly)) return 1;
            out.write(data.data(), qint64(data.size()));
        }
    }
    return 0;
}
