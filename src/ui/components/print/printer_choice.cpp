/*
 * Keeps a printer drop-down and the state behind it in step through two coroutines. _list asks the
 * print service for printers on a worker thread, filters them with the PDF-writer rule and picks
 * the remembered printer. _readMargins asks the service for the chosen printer's printable margins
 * on the current paper. Both use a QPointer so they stop if the widget is destroyed while they
 * wait. _sync is the one place that redraws the drop-down and swaps the loading row for it.
 * Margins are read after every listing, every activation and every paper change made while not
 * loading, and a counter lets only the newest read emit marginsRead.
 */
#include "ui/components/print/printer_choice.h"

#include "core/common/app_exception.h"
#include "core/common/console.h"
#include "core/common/run_off_thread.h"
#include "core/printing/paper_sizes.h"
#include "core/printing/printer_settings.h"
#include "ui/components/app_styles.h"
#include "ui/components/app_text.h"
#include "ui/components/spinner.h"
#include "ui/components/print/print_screen_parts.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QPointer>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace vl {
namespace {

// The drop-down in line with the list and the selection: the items are
// replaced only when the names changed; no selection shows none.
void syncDropdown(QComboBox* dropdown, const QList<Printer>& printers,
                         const std::optional<Printer>& selected) {
    // Names are compared rather than Printer values, so a list with the same names in the same
    // order is not cleared and refilled on each sync.
    QStringList names;
    for (const Printer& p : printers)
        names << p.name;
    QStringList shown;
    for (int i = 0; i < dropdown->count(); ++i)
        shown << dropdown->itemText(i);
    if (shown != names) {
        dropdown->clear();
        dropdown->addItems(names);
    }
    // indexOf gives -1 when the selected name is not in the list, which, like no selection, leaves
    // the drop-down on its placeholder.
    dropdown->setCurrentIndex(selected ? int(names.indexOf(selected->name)) : -1);
}

} // namespace

PrinterChoice::PrinterChoice(Rules rules, QWidget* parent) : QWidget(parent), _rules(std::move(rules)) {
    setObjectName(QStringLiteral("printerChoice"));
    // One of the two rows shows at a time; the column's own spacing stays outside.
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    _loadingRow = new QWidget;
    _loadingRow->setObjectName(QStringLiteral("printersLoading"));
    auto* loadingRow = new QHBoxLayout(_loadingRow);
    loadingRow->setContentsMargins(0, 0, 0, 0);
    loadingRow->setSpacing(8);
    loadingRow->addWidget(new Spinner(nullptr, 16, AppStyles::primaryColor(), 2));
    loadingRow->addWidget(AppText::body(tr("Loading printers...")), 1);
    column->addWidget(_loadingRow);
    _dropdown = makeDropdown(QStringLiteral("printerDropdown"));
    _dropdown->setPlaceholderText(tr("Select printer"));
    // activated fires only on a user choice, not on setCurrentIndex, so the index changes made by
    // _sync never count as the customer choosing.
    connect(_dropdown, &QComboBox::activated, this, &PrinterChoice::_onActivated);
    _dropdown->setAccessibleName(tr("Printer"));
    column->addWidget(_dropdown);
    // A screen in the focus chain moves through the drop-down, not this holder.
    setFocusProxy(_dropdown);
    // _loading starts false, so the empty drop-down with its placeholder shows until load() is
    // called.
    _sync();
}

std::optional<QString> PrinterChoice::selectedName() const {
    return _selected ? std::optional<QString>(_selected->name) : std::nullopt;
}

// The returned task is dropped and runs on by itself; a call made while a listing is under way
// returns at once inside _list.
void PrinterChoice::load() {
    _list();
}

void PrinterChoice::setPaper(const QString& paperName) {
    // An unchanged paper asks nothing. While loading, the read is left to the end of _list, which
    // reads margins for whatever paper is set by then.
    if (paperName == _paper) return;
    _paper = paperName;
    if (!_loading) _readMargins();
}

QCoro::Task<> PrinterChoice::_list() {
    // Only one listing runs at a time.
    if (_loading) co_return;
    // The coroutine can outlive the widget; self becomes null if the widget is deleted during the
    // await, and it is checked before any member is touched afterwards.
    QPointer<PrinterChoice> self(this);
    _loading = true;
    _sync();
    PrintService* service = PrintService::instance();
    std::optional<QList<Printer>> listed;
    try {
        // The lambda captures only the service pointer, not this, because it runs on another
        // thread.
        auto listing = [service] { return PrinterUtils::getPrinters(service); };
        listed = co_await runOffThread(std::move(listing));
    } catch (const std::exception& e) {
        consoleLine(QStringLiteral("Error fetching printers: ") + failureText(e));
    } catch (...) {
        consoleLine(QStringLiteral("Error fetching printers: unknown error"));
    }
    if (!self) co_return;
    if (listed) {
        _printers = PrinterUtils::offeredPrinters(*listed, _rules.pdfWriters);
        // The printer used last, while it is still offered.
        _selected = PrinterSettings::initialPrinter(_printers);
    } else {
        // A failed listing leaves no printers and no selection, so the drop-down shows its
        // placeholder and the margins come back as none.
        _printers.clear();
        _selected.reset();
    }
    _loading = false;
    _sync();
    // loaded is emitted before the margin read starts, so a screen sees the list before any
    // marginsRead.
    emit loaded();
    _readMargins();
}

void PrinterChoice::_onActivated(int index) {
    // Rows map straight onto _printers because syncDropdown adds the names in list order; -1 and
    // out-of-range rows are ignored.
    if (index < 0 || index >= _printers.size()) return;
    _selected = _printers[index];
    // It is stored before emitting, so initialPrinter offers it again on the next listing.
    PrinterSettings::setLastPrinter(_selected->name);
    _sync();
    emit chosen();
    _readMargins();
}

QCoro::Task<> PrinterChoice::_readMargins() {
    QPointer<PrinterChoice> self(this);
    // Each call takes a new number. A read that finishes after a newer one has started finds
    // _marginsRequest changed and stays silent; for example, if reads 1 and 2 start and 2 ends
    // first, 2 emits and 1 is dropped.
    const quint64 request = ++_marginsRequest;
    std::optional<PrintableMargins> margins;
    PrintService* service = PrintService::instance();
    // An unknown paper name gives no size, and then nothing is asked: marginsRead(nullopt) is
    // emitted.
    const std::optional<PaperSize> paper = findPaperSize(_paper);
    if (service && _selected && paper) {
        try {
            // The sizes are multiplied by 25.4 to turn inches into millimetres; for example, 8.5 ×
            // 11 becomes 215.9 × 279.4.
            auto reading = service->readPrintableMargins(_selected->name, paper->width * 25.4, paper->height * 25.4);
            margins = co_await reading;
        } catch (const std::exception& e) {
            consoleLine(_rules.marginsFailure + failureText(e));
        }
    }
    // Only the answer for the latest printer and paper counts.
    if (!self || request != _marginsRequest) co_return;
    emit marginsRead(margins);
}

void PrinterChoice::_sync() {
    {
        // Signals are blocked while the items and index change, so listeners on the drop-down's
        // own change signals are not triggered by a sync.
        const QSignalBlocker block(_dropdown);
        syncDropdown(_dropdown, _printers, _selected);
    }
    // Exactly one of the two rows is visible at any time.
    _loadingRow->setVisible(_loading);
    _dropdown->setVisible(!_loading);
}

} // namespace vl
