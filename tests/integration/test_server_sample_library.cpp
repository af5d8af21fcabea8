// The demo library as the reference server serves it, and the PDF fixtures the
// generator writes: the geometry and outline cases other tests rely on.

#include "core/pdf/pdf_layers.h"
#include "support/reference_server.h"

#include <QEventLoop>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QUrl>
#include <QTest>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

using vl::test::ReferenceServer;

namespace {

// Sends a blocking GET through the server's SSL configuration, with a Bearer header only when a
// token is given. On any network error it returns an empty body, so a failed request shows up as
// empty data rather than as an exception.
QByteArray get(ReferenceServer& server, const QString& url, const QString& token = {}) {
  QNetworkAccessManager nam;
  QNetworkRequest req{QUrl(url)};
  req.setSslConfiguration(server.sslConfiguration());
  if (!token.isEmpty()) req.setRawHeader("Authorization", "Bearer " + token.toUtf8());
  QNetworkReply* reply = nam.get(req);
  QEventLoop loop;
  QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
  // Blocks until the reply's finished signal quits the loop. The reply is then complete, so its
  // body can be read and the reply deleted at once.
  loop.exec();
  const QByteArray body = reply->error() == QNetworkReply::NoError ? reply->readAll() : QByteArray();
  delete reply;
  return body;
}

// Visible box per page (crop box, else media box) and /Rotate, as a viewer sees them.
struct PageInfo {
  // The width and height come from the crop box, so they are the visible size in points.
  double width = 0, height = 0;
  int rotate = 0;
  bool cropSmaller = false;
};

// Returns one entry per page, in document order. Rotate is 0 when /Rotate is missing or not an
// integer. cropSmaller compares widths only, so a crop that trims only the height leaves it false.
std::vector<PageInfo> pages(QPDF& pdf) {
  std::vector<PageInfo> out;
  for (QPDFPageObjectHelper& p : QPDFPageDocumentHelper(pdf).getAllPages()) {
    const auto media = p.getMediaBox().getArrayAsRectangle();
    const auto crop = p.getCropBox().getArrayAsRectangle();
    QPDFObjectHandle rot = p.getAttribute("/Rotate", false);
    out.push_back({crop.urx - crop.llx, crop.ury - crop.lly, rot.isInteger() ? rot.getIntValueAsInt() : 0,
                   crop.urx - crop.llx < media.urx - media.llx});
  }
  return out;
}

// The depth of a sibling list is 1 plus the deepest /First child list among its items, and a
// non-dictionary ends it at 0. Example: two top items, the second with one childless child, gives
// max(1+0, 1+(1+0)) = 2.
int outlineDepth(QPDFObjectHandle item) {
  int depth = 0;
  for (; item.isDictionary(); item = item.getKey("/Next"))
    depth = std::max(depth, 1 + outlineDepth(item.getKey("/First")));
  return depth;
}

} // namespace

class TestServerSampleLibrary : public QObject {
  Q_OBJECT

  std::unique_ptr<ReferenceServer> _server;
  // Filled once in initTestCase and read by listShowsEveryDocumentWithThumbnail; it stays empty if
  // the request fails.
  QJsonArray _documents;

private slots:
  // The order matters: the server must be running before sign-in, and the list request needs the
  // session's access token. A failed fetch leaves _documents empty, so the count check fails.
  void initTestCase() {
    _server = std::make_unique<ReferenceServer>(ReferenceServer::Library::Sample);
    QVERIFY2(_server->start(), qPrintable(_server->errorText()));
    const auto session = _server->signIn("sample-device");
    QCOMPARE(session.status, 200);
    _documents = QJsonDocument::fromJson(get(*_server, _server->baseUrl() + "/wp-json/api/documents",
                                             session.accessToken))
                     .object()
                     .value("documents")
                     .toArray();
  }

  // Eleven patterns with particular pages, then some three hundred small
  // ones (so that finding and sorting matter in the demo) sharing six sheets.
  void listShowsEveryDocumentWithThumbnail() {
    // 11 hand-made patterns plus 288 generated ones.
    QCOMPARE(_documents.size(), 11 + 288);
    QStringList titles;
    QSet<int> ids;
    QSet<QString> thumbnails;
    for (const QJsonValue& v : _documents) {
      const QJsonObject d = v.toObject();
      titles << d.value("title").toString();
      ids.insert(d.value("id").toInt());
      QVERIFY(!d.value("updated_at").toString().isEmpty());
      QVERIFY(d.value("size_bytes").toInteger() > 0);
      const QString image = d.value("image_url").toString();
      QVERIFY(!image.isEmpty());
      // Each distinct image once (the generated patterns share theirs; the address may be signed per entry).
      const QString imageFile = QUrl(image).path();
      // The comparison uses only the URL path, so entries whose image addresses differ only in
      // their query share one fetch.
      if (thumbnails.contains(imageFile)) continue;
      thumbnails.insert(imageFile);
      // Fetched without a token; the body must begin with the PNG file signature.
      QVERIFY2(get(*_server, image).startsWith("\x89PNG"), qPrintable(image));
    }
    // Every entry has a distinct id.
    QCOMPARE(ids.size(), _documents.size());
    // The 11 patterns have their own images, and the generated entries share 6.
    QCOMPARE(thumbnails.size(), 11 + 6);
    // The backslash before the apostrophe reaches the client as two characters.
    QVERIFY2(titles.contains(QStringLiteral("Women\\'s Blouse")), qPrintable(titles.join(" | ")));
    QVERIFY(titles.contains(QStringLiteral("Robe portefeuille \u00e9t\u00e9")));
  }


  // Each row names a document id, its expected page count, and a feature key that selects the
  // checks in documentGeometry.
  void documentGeometry_data() {
    QTest::addColumn<int>("id");
    QTest::addColumn<int>("pageCount");
    QTest::addColumn<QString>("feature");
    QTest::newRow("A0 sheet") << 101 << 1 << "a0";
    QTest::newRow("tiled pattern") << 102 << 9 << "outline3";
    QTest::newRow("rotated pages") << 103 << 4 << "rotations";
    QTest::newRow("crop box") << 104 << 2 << "cropbox";
    QTest::newRow("wide page") << 105 << 4 << "wide";
    QTest::newRow("booklet") << 106 << 300 << "outline2";
    QTest::newRow("backslash title") << 107 << 2 << "outline1";
    QTest::newRow("no outline") << 108 << 1 << "nooutline";
    QTest::newRow("copy-shop A0 with empty areas") << 109 << 1 << "a0";
    QTest::newRow("copy-shop 36 x 48 in") << 110 << 1 << "36x48";
    QTest::newRow("layered sizes") << 111 << 3 << "layers";
  }

  void documentGeometry() {
    QFETCH(int, id);
    QFETCH(int, pageCount);
    QFETCH(QString, feature);
    QPDF pdf;
    // Reads the PDF straight from the server's data directory, not over HTTP.
    pdf.processFile(QString("%1/files/%2.pdf").arg(_server->dataDir()).arg(id).toStdString().c_str());
    const auto info = pages(pdf);
    QCOMPARE(int(info.size()), pageCount);
    QPDFObjectHandle outlines = pdf.getRoot().getKey("/Outlines");
    // The depth is 0 when the catalog has no /Outlines dictionary.
    const int depth = outlines.isDictionary() ? outlineDepth(outlines.getKey("/First")) : 0;

    if (feature == "layers") {
      const vl::DocumentLayers layers = vl::readLayersFromFile(QString("%1/files/%2.pdf").arg(_server->dataDir()).arg(id));
      QCOMPARE(vl::layerListText(layers, layers.defaultChoice()),
               QStringLiteral("1\tXS\ton\t\n1\tS\ton\t\n1\tM\ton\t\n1\tL\ton\t\n1\tXL\ton\t\n0\tCutting lines\ton\t\n"));
      // Converts points to millimetres on the third page: 2384 pt / 72 * 25.4 = 841.04, which
      // rounds to 841 (A0 width).
      QCOMPARE(qRound(info[2].width / 72 * 25.4), 841);
      QCOMPARE(info[0].width, 612.0);
    } else if (feature == "a0") {
      QCOMPARE(qRound(info[0].width / 72 * 25.4), 841);
      QCOMPARE(qRound(info[0].height / 72 * 25.4), 1189);
    } else if (feature == "36x48") {
      // Exact comparisons: 36 in * 72 = 2592 pt and 48 in * 72 = 3456 pt.
      QCOMPARE(info[0].width, 36 * 72.0);
      QCOMPARE(info[0].height, 48 * 72.0);
    } else if (feature == "rotations") {
      QList<int> r;
      for (const PageInfo& p : info) r << p.rotate;
      QCOMPARE(r, (QList<int>{0, 90, 270, 180}));
    } else if (feature == "cropbox") {
      // Only the first two pages are checked.
      QVERIFY(info[0].cropSmaller && info[1].cropSmaller);
      QCOMPARE(info[0].width, 612.0);
    } else if (feature == "wide") {
      // At least one page is wider than 936 pt (13 in), and at least one is exactly 612 pt (8.5
      // in).
      QVERIFY(std::any_of(info.begin(), info.end(), [](const PageInfo& p) { return p.width > 13 * 72; }));
      QVERIFY(std::any_of(info.begin(), info.end(), [](const PageInfo& p) { return p.width == 612; }));
    } else if (feature == "outline3") {
      QCOMPARE(depth, 3);
      // Both kinds of named destination, including the << /D [...] >> form.
      QPDFObjectHandle tree = pdf.getRoot().getKey("/Names").getKey("/Dests");
      QVERIFY(tree.getKey("/Names").isArray());
      QPDFObjectHandle dests = pdf.getRoot().getKey("/Dests");
      QVERIFY(dests.isDictionary());
      QVERIFY(dests.getKey("/tileA2").isDictionary());
      QVERIFY(dests.getKey("/tileA2").getKey("/D").isArray());
    } else if (feature.startsWith("outline")) {
      // The branch order matters: "outline3" is caught above, so it also gets its destination
      // checks. mid(7) drops "outline", so "outline2" expects depth 2. "nooutline" does not start
      // with "outline" and falls through to its own branch.
      QCOMPARE(depth, feature.mid(7).toInt());
    } else if (feature == "nooutline") {
      QCOMPARE(depth, 0);
    }
  }

  void fixtures_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("pageCount");
    QTest::addColumn<qint64>("minimumBytes");
    // A minimumBytes of 0 skips the size check in effect. The filler row needs 3 << 20 = 3145728
    // bytes.
    QTest::newRow("400-page booklet") << QStringList{"booklet", "--pages", "400"} << 400 << qint64(0);
    QTest::newRow("3 MB download file") << QStringList{"filler", "--megabytes", "3"} << 1 << (qint64(3) << 20);
    QTest::newRow("tiled pattern") << QStringList{"tiled"} << 9 << qint64(0);
  }

  void fixtures() {
    QFETCH(QStringList, args);
    QFETCH(int, pageCount);
    QFETCH(qint64, minimumBytes);
    QTemporaryDir dir;
    const QString out = dir.filePath("fixture.pdf");
    QProcess p;
    // The first list item is the fixture name and goes before the output path, and the remaining
    // options follow. For example: --fixture booklet <out> --pages 400.
    p.start(QString(VL_BIN_DIR) + "/vellmora-sample-documents", QStringList{"--fixture", args.first(), out} + args.mid(1));
    // Returns false on a timeout or if the program never started.
    QVERIFY(p.waitForFinished(120000));
    QCOMPARE(p.exitCode(), 0);
    QPDF pdf;
    pdf.processFile(out.toStdString().c_str());
    QCOMPARE(int(pdf.getAllPages().size()), pageCount);
    QVERIFY(QFileInfo(out).size() >= minimumBytes);
  }

  void badArgumentsAreRefused_data() {
    QTest::addColumn<QStringList>("args");
    QTest::newRow("unknown fixture") << QStringList{"--fixture", "nonsense", "x.pdf"};
    // No arguments at all.
    QTest::newRow("no output") << QStringList{};
    QTest::newRow("zero pages") << QStringList{"--fixture", "booklet", "x.pdf", "--pages", "0"};
  }

  void badArgumentsAreRefused() {
    QFETCH(QStringList, args);
    QTemporaryDir dir;
    QProcess p;
    // Running in the temporary directory makes the relative x.pdf land there, so the last check
    // proves a refused run wrote no file.
    p.setWorkingDirectory(dir.path());
    p.start(QString(VL_BIN_DIR) + "/vellmora-sample-documents", args);
    QVERIFY(p.waitForFinished(30000));
    QVERIFY(p.exitCode() != 0);
    QVERIFY(p.readAllStandardError().contains("error:"));
    QVERIFY(!QFile::exists(dir.filePath("x.pdf")));
  }

  // Releases the server after the last test.
  void cleanupTestCase() { _server.reset(); }
};

QTEST_MAIN(TestServerSampleLibrary)
#include "test_server_sample_library.moc"
