#include "core/pdf/print_plan.h"

#include "core/pdf/decode_limit.h"
#include "core/pdf/sheet_content.h"

#include <qpdf/QPDFAcroFormDocumentHelper.hh>
#include <qpdf/QPDFAnnotationObjectHelper.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

#include <cmath>
#include <limits>
#include <map>
#include <set>
#include <array>
#include <atomic>
#include <exception>
#include <mutex>
#include <thread>

namespace vl {

std::shared_ptr<PlanDocument> PlanDocument::open(const QString& path) {
    auto doc = std::shared_ptr<PlanDocument>(new PlanDocument);
    doc->_path = path;
    doc->_kept = KeptPdf::open(path);
    try {
        doc->_pages = QPDFPageDocumentHelper(doc->pdf()).getAllPages();
    } catch (const std::exception& e) {
        throw AppException(
            QStringLiteral("%1 is not a readable PDF document: %2").arg(path, QString::fromUtf8(e.what())));
    }
    return doc;
}

QPDFPageObjectHelper PlanDocument::page(int index) const {
    if (index < 0 || index >= pageCount())
        throw AppException(QStringLiteral("Page %1 does not exist in %2").arg(index + 1).arg(_path));
    return _pages[size_t(index)];
}

int PrintPlan::addSource(std::shared_ptr<PlanDocument> document, int pageIndex) {
    PlanSource source;
    source.geometry = guardedPdf([&] { return pageGeometry(document->page(pageIndex)); });
    source.document = std::move(document);
    source.pageIndex = pageIndex;
    sources.push_back(std::move(source));
    return int(sources.size()) - 1;
}

PlanSheet& PrintPlan::addSheet(double width, double height) {
    PlanSheet sheet;
    sheet.width = width;
    sheet.height = height;
    sheets.push_back(std::move(sheet));
    return sheets.back();
}

namespace {

QPDFObjectHandle number(double v) {
    if (v == std::floor(v) && std::fabs(v) < 1e15)
        return QPDFObjectHandle::newInteger(static_cast<long long>(v));
    return QPDFObjectHandle::newReal(pdfNumber(v));
}

QPDFObjectHandle boxArray(const PdfBox& b) {
    QPDFObjectHandle a = QPDFObjectHandle::newArray();
    a.appendItem(number(b.llx));
    a.appendItem(number(b.lly));
    a.appendItem(number(b.urx));
    a.appendItem(number(b.ury));
    return a;
}

// The page's content as a form XObject in the page's own user space, clipped
// to the visible box. A page with one content stream lends its compressed bytes
// as they are (qpdf's own helper decodes and recompresses them, several times
// slower on large drawings); other pages go through qpdf's helper.
QPDFObjectHandle pageForm(QPDF& src, QPDFPageObjectHelper page, const PageGeometry& g) {
    QPDFObjectHandle contents = page.getObjectHandle().getKey("/Contents");
    QPDFObjectHandle form;
    if (contents.isStream()) {
        QPDFObjectHandle dict = contents.getDict();
        form = QPDFObjectHandle::newStream(&src);
        form.replaceStreamData(contents.getRawStreamData(), dict.getKey("/Filter"),
                               dict.getKey("/DecodeParms"));
        QPDFObjectHandle formDict = form.getDict();
        formDict.replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
        formDict.replaceKey("/Subtype", QPDFObjectHandle::newName("/Form"));
        QPDFObjectHandle resources = page.getAttribute("/Resources", false);
        formDict.replaceKey("/Resources",
                            resources.isDictionary() ? resources : QPDFObjectHandle::newDictionary());
        QPDFObjectHandle group = page.getObjectHandle().getKey("/Group");
        if (group.isDictionary()) formDict.replaceKey("/Group", group);
    } else {
        form = page.getFormXObjectForPage(false);
        form.getDict().removeKey("/Matrix");
    }
    form.getDict().replaceKey("/BBox", boxArray(g.visible));
    return form;
}

// Flip from display space (y down) to a page of height h (y up).
Affine fromDisplay(double h) {
    return {1, 0, 0, -1, 0, h};
}

bool hasAnnotations(QPDFPageObjectHelper page) {
    QPDFObjectHandle annots = page.getObjectHandle().getKey("/Annots");
    return annots.isArray() && annots.getArrayNItems() > 0;
}

// Annotations drawn on paper become page content: what the preview shows is
// what prints. Only documents whose drawn pages carry annotations pay for it.
void flattenPrintAnnotations(PlanDocument& doc, const std::set<int>& usedPages) {
    bool any = false;
    for (int index : usedPages)
        if (hasAnnotations(doc.page(index))) any = true;
    if (!any) return;
    // Form fields that ask for appearances get them before they are flattened.
    QPDFAcroFormDocumentHelper acroForm(doc.pdf());
    if (acroForm.hasAcroForm()) acroForm.generateAppearancesIfNeeded();
    QPDFPageDocumentHelper(doc.pdf())
        .flattenAnnotations(an_print, an_invisible | an_hidden);
}

std::string escapePdfText(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '(' || c == ')' || c == '\\') out += '\\';
        out += (static_cast<unsigned char>(c) < 32 || static_cast<unsigned char>(c) > 126) ? '?' : c;
    }
    return out;
}

// The marks' drawing, in the sheet's display space (the caller sets the matrix).
std::string marksContent(const std::vector<PlanMark>& marks) {
    std::string s;
    for (const PlanMark& mark : marks) {
        if (mark.kind == PlanMark::Kind::Line) {
            s += pdfNumber(mark.grey) + " G " + pdfNumber(mark.lineWidth) + " w " + pdfNumber(mark.x1) + ' ' +
                 pdfNumber(mark.y1) + " m " + pdfNumber(mark.x2) + ' ' + pdfNumber(mark.y2) + " l S\n";
        } else {
            // Flipped text matrix: upright in a y-down space.
            s += pdfNumber(mark.grey) + " g BT /VlHelv " + pdfNumber(mark.fontSize) + " Tf 1 0 0 -1 " +
                 pdfNumber(mark.x1) + ' ' + pdfNumber(mark.y1) + " Tm (" + escapePdfText(mark.text) +
                 ") Tj ET\n";
        }
    }
    return s;
}

// A correction sheet always draws through forms: a page copied as it is
// becomes a sheet of its own size showing the whole page.
PlanSheet asComposed(const PlanSheet& sheet, const PlanSource& source) {
    PlanSheet composed;
    composed.width = source.geometry.widthPoints();
    composed.height = source.geometry.heightPoints();
    composed.placements.push_back(
        {.source = *sheet.asIs, .region = {0, 0, composed.width, composed.height}, .x = 0, .y = 0});
    // The correction's fixed point stays the printer's corner, not the paper's.
    composed.printableX = sheet.printableX;
    composed.printableY = sheet.printableY;
    return composed;
}

// The bounding box of the rectangle (x0, y0)-(x1, y1) mapped by `m`.
PdfBox mappedBox(double x0, double y0, double x1, double y1, const Affine& m) {
    PdfBox b{std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity(),
             -std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()};
    for (double x : {x0, x1})
        for (double y : {y0, y1}) {
            double px, py;
            m.apply(x, y, px, py);
            b = {std::min(b.llx, px), std::min(b.lly, py), std::max(b.urx, px), std::max(b.ury, py)};
        }
    return b;
}

// What of a source page a placement can show, in the page's user space: the
// output page's box (and the placement's clip) mapped back through `full`
// (page user space -> output page user space).
PdfBox shownWindow(const PdfBox& sheetBox, std::optional<PdfBox> clip, const Affine& full) {
    double x0 = sheetBox.llx, y0 = sheetBox.lly, x1 = sheetBox.urx, y1 = sheetBox.ury;
    if (clip) {
        x0 = std::max(x0, clip->llx);
        y0 = std::max(y0, clip->lly);
        x1 = std::min(x1, clip->urx);
        y1 = std::min(y1, clip->ury);
    }
    return mappedBox(x0, y0, x1, y1, full.inverted());
}

// Whether a window shows most of a page's box: cutting the content then saves
// the renderer little and costs reading the whole page (a corrected run of
// pages, scaled by a percent or two, shows nearly all of every page).
bool showsMostOf(const PdfBox& window, const PdfBox& box) {
    const double w = std::min(window.urx, box.urx) - std::max(window.llx, box.llx);
    const double h = std::min(window.ury, box.ury) - std::max(window.lly, box.lly);
    if (!(w > 0) || !(h > 0)) return false;
    return w * h >= 0.75 * box.width() * box.height();
}

// The objects of each source page, read once, and the forms cut from them.
// Forms are made as the sheets are laid out and filled at the end, their
// cutting and compressing shared between two threads.
class SheetForms {
public:
    explicit SheetForms(QPDF& out) : _out(out) {}

    // The form to draw for `window` of source `index`: `whole` when the window
    // shows most of the page (or the page's content cannot be read).
    QPDFObjectHandle formFor(int index, PlanSource& source, QPDFObjectHandle whole, const PdfBox& window) {
        if (showsMostOf(window, source.geometry.visible)) return whole;
        Source& s = _sources[index];
        if (!s.read) {
            s.read = true;
            QPDFPageObjectHelper page = source.document->page(source.pageIndex);
            if (std::optional<std::string> content = readPageContent(page))
                s.content = SheetContent::read(std::move(*content), page.getAttribute("/Resources", false));
        }
        if (!s.content.readable()) return whole;
        const std::array<double, 4> key{window.llx, window.lly, window.urx, window.ury};
        auto found = s.forms.find(key);
        if (found != s.forms.end()) return found->second;
        // The whole page's form lends its dictionary: resources shared, not copied per sheet.
        QPDFObjectHandle dict = whole.getDict();
        QPDFObjectHandle resources = dict.getKey("/Resources");
        if (!resources.isIndirect()) {
            resources = _out.makeIndirectObject(resources);
            dict.replaceKey("/Resources", resources);
        }
        QPDFObjectHandle form = QPDFObjectHandle::newStream(&_out);
        QPDFObjectHandle formDict = form.getDict();
        for (const char* name : {"/Type", "/Subtype", "/BBox", "/Resources", "/Group"})
            if (dict.hasKey(name)) formDict.replaceKey(name, dict.getKey(name));
        s.forms.emplace(key, form);
        _pending.push_back({&s.content, window, form, {}});
        return form;
    }

    // Cuts and compresses every form's content.
    void finish() {
        std::atomic<size_t> next{0};
        std::exception_ptr failure;
        std::mutex failureLock;
        auto work = [&] {
            try {
                for (size_t i; (i = next++) < _pending.size();)
                    _pending[i].data = deflateContent(_pending[i].content->within(_pending[i].window));
            } catch (...) {
                std::lock_guard<std::mutex> lock(failureLock);
                failure = std::current_exception();
                next = _pending.size();
            }
        };
        std::thread helper;
        if (_pending.size() > 1 && std::thread::hardware_concurrency() > 1) helper = std::thread(work);
        work();
        if (helper.joinable()) helper.join();
        if (failure) std::rethrow_exception(failure);
        for (Pending& p : _pending) {
            p.form.replaceStreamData(p.data, QPDFObjectHandle::newName("/FlateDecode"), QPDFObjectHandle::newNull());
            p.data = {};
        }
        _pending.clear();
    }

private:
    struct Source {
        bool read = false;
        SheetContent content;
        std::map<std::array<double, 4>, QPDFObjectHandle> forms; // by window
    };
    struct Pending {
        const SheetContent* content;
        PdfBox window;
        QPDFObjectHandle form;
        std::string data;
    };
    QPDF& _out;
    std::map<int, Source> _sources;
    std::vector<Pending> _pending;
};

} // namespace

void composePrintPlan(PrintPlan& plan, const QString& outPath) {
    guardedPdf([&] {
        // What each document contributes, so work on it happens once.
        std::map<PlanDocument*, std::set<int>> usedPages;
        std::set<PlanDocument*> copiedAsIs;
        auto sourceAt = [&](int index) -> PlanSource& {
            if (index < 0 || size_t(index) >= plan.sources.size())
                throw AppException(QStringLiteral("The print plan names a page it does not have"));
            return plan.sources[size_t(index)];
        };
        for (const PlanSheet& sheet : plan.sheets) {
            if (sheet.asIs) {
                PlanSource& s = sourceAt(*sheet.asIs);
                usedPages[s.document.get()].insert(s.pageIndex);
                if (plan.correction.isIdentity()) copiedAsIs.insert(s.document.get());
                continue;
            }
            for (const PlanPlacement& p : sheet.placements) {
                PlanSource& s = sourceAt(p.source);
                usedPages[s.document.get()].insert(s.pageIndex);
            }
        }
        // A page whose content unpacks beyond the bound stops here, before a
        // filter or the writer reads any of it.
        for (auto& [doc, pages] : usedPages)
            for (int index : pages)
                checkPageDecodedSize(doc->page(index));
        // Filters first: an annotation a filter takes away (one in a hidden
        // layer) must not be flattened into the page before it can.
        if (plan.pageFilter)
            for (auto& [doc, pages] : usedPages)
                for (int index : pages) {
                    QPDFPageObjectHelper page = doc->page(index);
                    plan.pageFilter(doc->pdf(), page);
                }
        if (plan.flattenAnnotations)
            for (auto& [doc, pages] : usedPages)
                flattenPrintAnnotations(*doc, pages);
        // Pages copied as they are carry their inherited attributes along.
        for (PlanDocument* doc : copiedAsIs)
            QPDFPageDocumentHelper(doc->pdf()).pushInheritedAttributesToPage();

        QPDF out;
        out.emptyPDF();
        QPDFPageDocumentHelper outPages(out);
        std::map<int, QPDFObjectHandle> forms; // per source, copied into `out` on first use
        SheetForms sheetForms(out);
        QPDFObjectHandle helvetica;

        for (const PlanSheet& planned : plan.sheets) {
            if (planned.asIs && plan.correction.isIdentity()) {
                // Only what this page draws is copied, even when the source shares
                // one resource dictionary between all its pages.
                PlanSource& s = sourceAt(*planned.asIs);
                QPDFPageObjectHelper page = s.document->page(s.pageIndex);
                page.removeUnreferencedResources();
                // Every reader then turns the page as the preview did.
                if (hasIrregularRotation(page.getObjectHandle().getKey("/Rotate")))
                    page.getObjectHandle().replaceKey("/Rotate", QPDFObjectHandle::newInteger(s.geometry.rotate));
                outPages.addPage(page, false);
                continue;
            }
            const PlanSheet sheet = planned.asIs ? asComposed(planned, sourceAt(*planned.asIs)) : planned;
            if (!(sheet.width > 0) || !(sheet.height > 0) || !std::isfinite(sheet.width) ||
                !std::isfinite(sheet.height))
                throw AppException(QStringLiteral("The paper size must be a positive number"));

            const PdfBox box = sheet.frame ? sheet.frame->visible : PdfBox{0, 0, sheet.width, sheet.height};
            // Sheet display space -> the output page's user space, the correction first.
            Affine toSheet = sheet.frame ? sheet.frame->toDisplay().inverted() : fromDisplay(sheet.height);
            if (!plan.correction.isIdentity()) {
                const double px = sheet.printableX, py = sheet.printableY;
                const Affine scale = Affine::translate(-px, -py)
                                         .then({plan.correction.sx, 0, 0, plan.correction.sy, 0, 0})
                                         .then(Affine::translate(px, py));
                toSheet = scale.then(toSheet);
            }

            QPDFObjectHandle xobjects = QPDFObjectHandle::newDictionary();
            std::map<QPDFObjGen, std::string> names; // per form drawn on this sheet
            std::string content;
            for (const PlanPlacement& p : sheet.placements) {
                const PlanSource& s = sourceAt(p.source);
                auto form = forms.find(p.source);
                if (form == forms.end()) {
                    QPDFObjectHandle local =
                        pageForm(s.document->pdf(), s.document->page(s.pageIndex), s.geometry);
                    form = forms.emplace(p.source, out.copyForeignObject(local)).first;
                }
                // Region-local display space (origin at the region's top-left) -> sheet.
                const Affine place =
                    (p.turned       ? Affine{0, 1, -1, 0, p.x, p.y}
                     : p.turnedBack ? Affine{0, -1, 1, 0, p.x, p.y}
                                    : (p.x == 0 && p.y == 0 ? Affine{} : Affine::translate(p.x, p.y)))
                        .then(toSheet);
                Affine inner = s.geometry.toDisplay();
                if (p.region.x != 0 || p.region.y != 0)
                    inner = inner.then(Affine::translate(-p.region.x, -p.region.y));
                QPDFObjectHandle drawn = form->second;
                if (plan.sheetContentOnly) {
                    std::optional<PdfBox> clip;
                    if (p.clip) clip = mappedBox(0, 0, p.region.width, p.region.height, place);
                    drawn = sheetForms.formFor(p.source, sourceAt(p.source), form->second,
                                               shownWindow(box, clip, inner.then(place)));
                }
                auto name = names.find(drawn.getObjGen());
                if (name == names.end()) {
                    name = names.emplace(drawn.getObjGen(), "/Fx" + std::to_string(names.size())).first;
                    xobjects.replaceKey(name->second, drawn);
                }
                if (p.clip) {
                    content += "q " + place.cmOperands() + " cm 0 0 " + pdfNumber(p.region.width) + ' ' +
                               pdfNumber(p.region.height) + " re W n " + inner.cmOperands() + " cm " +
                               name->second + " Do Q\n";
                } else {
                    content += "q " + inner.then(place).cmOperands() + " cm " + name->second + " Do Q\n";
                }
            }
            QPDFObjectHandle resources = QPDFObjectHandle::newDictionary();
            resources.replaceKey("/XObject", xobjects);
            if (!sheet.marks.empty()) {
                content += "q " + toSheet.cmOperands() + " cm\n" + marksContent(sheet.marks) + "Q\n";
                bool text = false;
                for (const PlanMark& m : sheet.marks)
                    text = text || m.kind == PlanMark::Kind::Text;
                if (text) {
                    if (!helvetica.isInitialized())
                        helvetica = out.makeIndirectObject(QPDFObjectHandle::parse(
                            "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"));
                    QPDFObjectHandle fonts = QPDFObjectHandle::newDictionary();
                    fonts.replaceKey("/VlHelv", helvetica);
                    resources.replaceKey("/Font", fonts);
                }
            }
            QPDFObjectHandle page = QPDFObjectHandle::newDictionary();
            page.replaceKey("/Type", QPDFObjectHandle::newName("/Page"));
            page.replaceKey("/MediaBox", boxArray(box));
            page.replaceKey("/Resources", resources);
            page.replaceKey("/Contents", QPDFObjectHandle::newStream(&out, content));
            page = out.makeIndirectObject(page);
            if (sheet.frame) {
                if (sheet.frame->rotate != 0)
                    page.replaceKey("/Rotate", QPDFObjectHandle::newInteger(sheet.frame->rotate));
                if (sheet.frame->userUnit != 1.0) page.replaceKey("/UserUnit", number(sheet.frame->userUnit));
            }
            outPages.addPage(QPDFPageObjectHelper(page), false);
        }

        sheetForms.finish();

        std::shared_ptr<PlanDocument> versionOf = plan.versionOf;
        if (!versionOf && !plan.sources.empty()) versionOf = plan.sources.front().document;
        // Replaced in one step: readers never see half a file, a failure keeps the old one.
        savePdfAtomically(out, outPath, {versionOf ? versionOf->pdf().getPDFVersion() : std::string("1.3")});
    });
}

} // namespace vl
