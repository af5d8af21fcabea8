// fuzz_write_seeds DIR: the layered test fixtures as seeds: whole files in
// DIR/fuzz_layer_reader, their decoded page contents in DIR/fuzz_layer_content
// and DIR/fuzz_layer_carriers.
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
    const QString reader = dir.filePath("fuzz_layer_reader"), content = dir.filePath("fuzz_layer_content"),
                  carriers = dir.filePath("fuzz_layer_carriers");
    QDir().mkpath(content);
    QDir().mkpath(carriers);
    QStringList files;
    // Each fixture file is written straight into the reader seed folder, so the same files also
    // serve as whole-document seeds; only their paths are kept for the page pass below.
    for (const vl::test::LayeredFixture& f : vl::test::writeLayeredFixtures(reader)) files.append(f.path);
    for (const vl::test::CarrierFixture& f : vl::test::writeCarrierFixtures(reader)) files.append(f.path);
    for (const QString& path : files) {
        QPDF pdf;
        pdf.processFile(path.toLocal8Bit().constData());
        // Counts pages within one file, so each page gets its own seed number, starting at zero.
        int n = 0;
        for (QPDFPageObjectHelper page : QPDFPageDocumentHelper(pdf).getAllPages()) {
            std::string data;
            // A page's contents may be split over several streams; their decoded data is joined
            // into one seed, as one content stream.
            for (QPDFObjectHandle s : page.getPageContents()) {
                auto buffer = s.getStreamData();
                data.append(reinterpret_cast<const char*>(buffer->getBuffer()), buffer->getSize());
            }
            // For example, the third page of mixed.pdf becomes mixed-2.
            const QString name = QFileInfo(path).baseName() + "-" + QString::number(n++);
            // Both content fuzzers take a raw content stream as input, so they get the same bytes.
            for (const QString& seeds : {content, carriers}) {
                QFile out(QDir(seeds).filePath(name));
                // The first file that cannot be opened ends the run with status 1; seeds written
                // before it stay.
                if (!out.open(QIODevice::WriteOnly)) return 1;
                out.write(data.data(), qint64(data.size()));
            }
        }
    }
    return 0;
}
