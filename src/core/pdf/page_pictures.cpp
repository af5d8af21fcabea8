/*
 * Draws PDF pages into QImages with poppler, including a page drawn as it will print. PagePictures
 * loads the file once and drops a document poppler reports as locked, so pageCount is 0 and draw
 * gives empty images. A mutex serialises every use of the shared poppler document.
 * PrintedPagePictures::compose writes one composed page into its working directory and opens it
 * with PagePictures.
 */
#include "core/pdf/page_pictures.h"

#include "core/common/run_off_thread.h"
#include "core/pdf/print_plan.h"

#include <QDir>
#include <QFile>
#include <QMutexLocker>
#include <QThreadPool>

#include <poppler/cpp/poppler-document.h>
#include <poppler/cpp/poppler-image.h>
#include <poppler/cpp/poppler-page-renderer.h>
#include <poppler/cpp/poppler-page.h>

#include <algorithm>
#include <cmath>

namespace vl {

PagePictures::PagePictures(const QString& path) {
    // encodeName gives the file-system encoding, so non-ASCII paths reach poppler as the system
    // stores them.
    const QByteArray name = QFile::encodeName(path);
    _document.reset(poppler::document::load_from_file(std::string(name.constData(), size_t(name.size()))));
    if (_document && _document->is_locked()) _document.reset();
}

PagePictures::~PagePictures() = default;

int PagePictures::pageCount() const {
    QMutexLocker lock(&_mutex);
    return _document ? _document->pages() : 0;
}

QImage PagePictures::draw(int pageIndex, int longSide, Edges edges) const {
    QMutexLocker lock(&_mutex);
    // Any unusable request yields a null image rather than an error.
    if (!_document || pageIndex < 0 || pageIndex >= _document->pages() || longSide < 1) return {};
    const std::unique_ptr<poppler::page> page(_document->create_page(pageIndex));
    if (!page) return {};
    // The page's box as shown: a quarter turn swaps its sides.
    const poppler::rectf box = page->page_rect(poppler::media_box);
    const poppler::rectf crop = page->page_rect(poppler::crop_box);
    // A CropBox without area falls back to the MediaBox.
    const poppler::rectf& shown = crop.width() > 0 && crop.height() > 0 ? crop : box;
    const double longer = std::max(shown.width(), shown.height());
    if (!(longer > 0)) return {};
    // The dpi makes the longer side come out longSide pixels: a 792-point side with longSide 1584
    // renders at 144 dpi.
    const double dpi = longSide * 72.0 / longer;
    poppler::page_renderer renderer;
    if (edges == Edges::Smooth)
        renderer.set_render_hints(poppler::page_renderer::antialiasing | poppler::page_renderer::text_antialiasing);
    // Opaque white paper keeps alpha full, which is why the ARGB32 buffer can be read as RGB32.
    renderer.set_paper_color(0xFFFFFFFF);
    const poppler::image image = renderer.render_page(page.get(), dpi, dpi);
    if (!image.is_valid() || image.format() != poppler::image::format_argb32) return {};
    // Paper is opaque white: the pixels are RGB32 as they stand.
    const QImage view(reinterpret_cast<const uchar*>(image.const_data()), image.width(), image.height(),
                      image.bytes_per_row(), QImage::Format_RGB32);
    // The view borrows poppler's buffer, which is freed on return, so the copy gives the image its
    // own pixels.
    return view.copy();
}

std::shared_ptr<PrintedPagePictures> PrintedPagePictures::compose(const QString& path, int pageIndex,
                                                                  const PrintLayers& layers) {
    auto out = std::shared_ptr<PrintedPagePictures>(new PrintedPagePictures);
    // The working directory must exist before anything is written into it.
    if (!out->_work.isValid()) throw AppException(QStringLiteral("No room for a working file"));
    const QString printed = QDir(out->_work.path()).filePath(QStringLiteral("page.pdf"));
    std::shared_ptr<PlanDocument> document = PlanDocument::open(path);
    PrintPlan plan;
    const int source = plan.addSource(document, pageIndex);
    const PageGeometry& g = plan.sources[size_t(source)].geometry;
    // The sheet takes the page's own shown size and carries the source as is, so the printed page
    // keeps its geometry before the layer choice is applied.
    plan.addSheet(g.widthPoints(), g.heightPoints()).asIs = source;
    layers.applyTo(plan, document);
    composePrintPlan(plan, printed);
    // The working directory is a member of the returned object, together with the pictures read
    // from the file inside it.
    out->_pictures = std::make_unique<PagePictures>(printed);
    return out;
}

QThreadPool* pagePicturePool() {
    struct PagePictureWork;
    // Two: a page that is still being drawn for a range the customer has left
    // (poppler cannot stop mid-page) does not hold back the new range's first.
    return singleThreadPool<PagePictureWork, 2>();
}

} // namespace vl
