// Longer than most files: the library screen's one state (online list, offline
// list, search and sort view, downloads) and the redraw from it stay together;
// the grid, cards, toolbar, filter rules and thumbnail cache have their own files.
#include "ui/library/document_list_page.h"

#include "core/common/app_exception.h"
#include "core/common/console.h"
#include "core/library/api_download_services.h"
#include "core/library/library_cache.h"
#include "core/library/library_filter.h"
#include "core/library/library_scan.h"
#include "core/library/recently_opened.h"
#include "core/common/package_info.h"
#include "core/common/preferences.h"
#include "core/common/run_off_thread.h"
#include "core/services/activity_outbox.h"
#include "core/services/api_service.h"
#include "core/services/session_store.h"
#include "core/utils/path_utils.h"
#include "ui/app/message_bar.h"
#include "ui/app/navigation_stack.h"
#include "ui/components/app_footer.h"
#include "ui/components/app_styles.h"
#include "ui/components/base_button.h"
#include "ui/components/header_bar.h"
#include "ui/components/spinner.h"
#include "ui/library/document_card.h"
#include "ui/library/document_grid.h"
#include "ui/library/library_icons.h"
#include "ui/library/library_toolbar.h"
#include "ui/library/thumbnail_cache.h"
#include "ui/app/session_renewal.h"

#include <QCoreApplication>
#include <QCoroFuture>
#include <QDateTime>
#include <QFileInfo>
#include <QtConcurrent>
#include <QHBoxLayout>
#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>
#include <QStackedWidget>
#include <QThreadPool>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace vl {
namespace {
// Space from the window's edge, shared by the header's logo box (less the header bar's own 16),
// the offline bar and the body's side margins.
constexpr int kSideSpace = 25;
// Kept untranslated and marked with the class's context, so every tr() call in DocumentListPage
// translates it at use; the bar's text can then be reset to it after a retry has changed it.
const char* const kOfflineText =
    QT_TRANSLATE_NOOP("vl::DocumentListPage", "Offline \u2014 showing the patterns on this computer.");
// Shown when an offline card is pressed for a document with no local file, so there is nothing to
// open.
const char* const kNeedsServerText = QT_TRANSLATE_NOOP(
    "vl::DocumentListPage",
    "Downloading needs the server: you are offline. Press Retry in the bar once you are connected.");

// A function-local static handed out by reference, set from the class's constant on first use, so
// setAutoRetryDelays can change the delay that every later _scheduleAutoRetry reads.
std::chrono::milliseconds& firstAutoRetry() {
    static std::chrono::milliseconds d = DocumentListPage::kFirstAutoRetry;
    return d;
}
// Upper bound for the doubling in _scheduleAutoRetry, changeable the same way as the first delay.
std::chrono::milliseconds& longestAutoRetry() {
    static std::chrono::milliseconds d = DocumentListPage::kLongestAutoRetry;
    return d;
}

// Where each document sits in the list, by id (a repeated id: the last one).
QHash<QString, int> indexById(const QList<Document>& documents) {
    // Reserved up front so filling a large list does not rehash; with ids [a, b, a] the result is
    // a→2, b→1.
    QHash<QString, int> index;
    index.reserve(documents.size());
    for (int i = 0; i < documents.size(); ++i) index.insert(documents.at(i).id, i);
    return index;
}

// Preference keys for the toolbar's sort and show choices: read in the constructor, written by
// _queryChanged.
const QString kSortKey = QStringLiteral("library_sort");
const QString kShowKey = QStringLiteral("library_filter");

// What the grid shows for the query. The documents' state is looked at only
// when the query needs it (a filter, or updates first).
std::vector<int> viewOf(const LibraryIndex& index, const QHash<QString, int>& byId,
                        const QHash<QString, bool>& downloaded, const QHash<QString, bool>& updateAvailable,
                        const QHash<QString, qint64>& openedAt, const LibraryQuery& query) {
    // Sorting by recently opened needs the opened times even when no filter looks at state;
    // otherwise the marks stay default-built and filterLibrary gets them empty.
    LibraryMarks marks;
    if (query.usesState() || query.sort == LibraryQuery::Sort::RecentlyOpened)
        marks = LibraryMarks::fromState(index.size(), byId, downloaded, updateAvailable, openedAt);
    return filterLibrary(index, marks, query);
}

// The record read from disk, with what this screen recorded since (newer wins).
QHash<QString, qint64> mergedOpened(QHash<QString, qint64> read, const QHash<QString, qint64>& recorded) {
    // A key missing from the read record counts as -1, so any recorded time beats it: read {a:100}
    // with recorded {a:200, b:50} gives {a:200, b:50}, while recorded {a:50} leaves a at 100.
    for (auto it = recorded.cbegin(); it != recorded.cend(); ++it)
        if (read.value(it.key(), -1) < it.value()) read.insert(it.key(), it.value());
    return read;
}

// Everything the worker in _loadDocuments produces in one value: console lines are collected here
// and printed on the UI thread, and an exception is carried in failure and rethrown there after
// those lines.
struct ScanOutcome {
    LibraryScanResult result;
    QHash<QString, int> indexById;
    std::shared_ptr<const LibraryIndex> libraryIndex;
    std::vector<int> view;
    QHash<QString, qint64> openedAt;
    QStringList lines;
    std::exception_ptr failure;
};

// Freeing a list of 100,000 records takes a while: done on a worker, so the
// window does not wait for it when a new list replaces the old one.
template <typename... Parts> void releaseOffThread(Parts&&... parts) {
    // Each part is moved into the lambda, and the body swaps each for an empty value, so the old
    // contents are destroyed inside the pool's worker when it runs; callers pass moved or
    // exchanged values so the page keeps none of it.
    auto release = [... held = std::move(parts)]() mutable { (void(std::exchange(held, {})), ...); };
    QThreadPool::globalInstance()->start(std::move(release));
}

// A 40 by 40 auto-raised tool button with a 24 px icon painted in the primary colour; the caller
// adds it to the header.
QToolButton* headerIconButton(library_icons::Painter painter, const QString& tooltip, const QString& name) {
    auto* b = new QToolButton;
    b->setObjectName(name);
    b->setToolTip(tooltip);
    b->setIcon(library_icons::icon(painter, AppStyles::primaryColor(), 24));
    b->setIconSize(QSize(24, 24));
    b->setAutoRaise(true);
    b->setCursor(Qt::PointingHandCursor);
    b->setFixedSize(40, 40);
    return b;
}

// Colour goes through the palette's WindowText rather than a style sheet; word wrap lets long
// texts break inside the centred column.
QLabel* centredText(const QString& text, const QFont& font, const QColor& color) {
    auto* label = new QLabel(text);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    label->setFont(font);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, color);
    label->setPalette(pal);
    return label;
}

// Written on a worker, in the server's order; the console line (on failure) on the UI thread.
QCoro::Task<> keepListForOffline(QString file, QList<Document> documents, std::shared_ptr<const LibraryIndex> order) {
    // A null order index saves with an empty order vector; the save's result is awaited only to
    // report a failure, nothing else depends on it.
    auto saving = runOffThread([file, documents, order] {
        return LibraryCache::save(file, documents, order ? order->listed : std::vector<int>());
    });
    const bool saved = co_await saving;
    if (!saved) consoleLine(QStringLiteral("[Library] could not keep the document list in ") + file);
}

// Fire and forget: the viewer opens at once, the record follows.
QCoro::Task<> logOpen(QString id) {
    // Every std::exception is caught and written to the console, so nothing is thrown out of a
    // task its caller never awaits.
    try {
        co_await ApiService::logAction(QStringLiteral("OPEN"), id);
    } catch (const std::exception& e) {
        consoleLine(QStringLiteral("[LogAction][ERROR] OPEN for ") + id + QStringLiteral(": ") + failureText(e));
    }
}
} // namespace

QString DocumentListPage::displayTitle(const Document& document) { return libraryDisplayTitle(document); }

// Changes the shared statics, so pages already built use the new delays at their next schedule.
void DocumentListPage::setAutoRetryDelays(std::chrono::milliseconds first, std::chrono::milliseconds longest) {
    firstAutoRetry() = first;
    longestAutoRetry() = longest;
}

DocumentListPage::DocumentListPage(const QVariant& arguments, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("DocumentListPage"));
    // The navigation arguments decide the start mode; a missing "offline" entry converts to false
    // and the page starts online.
    _state._offline = arguments.toMap().value(QStringLiteral("offline")).toBool();
    // The thumbnail cache is shared and uses the API's network manager; the request factory builds
    // image requests the same way ApiService builds download requests.
    _thumbnails = ThumbnailCache::shared(ApiService::networkAccessManager());
    _thumbnails->setRequestFactory([](const QUrl& url) { return ApiService::downloadRequest(url); });

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    // Header: logo, title, Refresh and Logout.
    _header = new HeaderBar(tr("My Personal Vellmora Library"));
    _header->setObjectName(QStringLiteral("libraryHeader"));
    _header->titleLabel()->setFont(AppStyles::h1().font());
    _header->titleLabel()->setStyleSheet(AppStyles::h1().styleSheet());
    // A narrow window keeps the grid usable: the title gives way first.
    _header->titleLabel()->setMinimumWidth(1);
    auto* logoBox = new QWidget;
    auto* logoLayout = new QHBoxLayout(logoBox);
    // The header bar keeps 16 of its own on either side: 25 from the window's edge in all.
    logoLayout->setContentsMargins(kSideSpace - 16, 20 - 8, 8, 0);
    auto* logo = new QLabel;
    logo->setObjectName(QStringLiteral("libraryLogo"));
    const QPixmap logoPixmap(QStringLiteral(":/assets/images/vellmora-logo.png"));
    if (!logoPixmap.isNull()) {
        // On a 1x screen the logo is still made at ratio 2; with 80 logical pixels it is scaled to
        // 160 device pixels, or to 240 on a 3x screen, and setDevicePixelRatio keeps it 80 tall on
        // screen.
        const qreal ratio = devicePixelRatioF() > 1 ? devicePixelRatioF() : 2.0;
        QPixmap scaled = logoPixmap.scaledToHeight(int(80 * ratio), Qt::SmoothTransformation);
        scaled.setDevicePixelRatio(ratio);
        logo->setPixmap(scaled);
    }
    // Matches the logical height the pixmap was scaled to, so a missing resource still keeps the
    // header's height.
    logo->setFixedHeight(80);
    logoLayout->addWidget(logo);
    _header->setLeading(logoBox);
    _refresh = headerIconButton(library_icons::paintRefresh, tr("Refresh"), QStringLiteral("refreshButton"));
    _logoutButton = headerIconButton(library_icons::paintLogout, tr("Logout"), QStringLiteral("logoutButton"));
    _header->addAction(_refresh);
    _header->addAction(_logoutButton);
    auto* trailing = new QWidget;
    trailing->setFixedWidth(kSideSpace - 16 - 12);
    _header->addAction(trailing);
    // Retrying failed thumbnails first means images that failed earlier are fetched again along
    // with the reloaded list.
    connect(_refresh, &QToolButton::clicked, this, [this] {
        _thumbnails->retryFailed(); // an image that failed before may load now
        _loadDocuments();
    });
    connect(_logoutButton, &QToolButton::clicked, this, [this] { _logout(); });
    root->addWidget(_header);

    // Offline: one line under the header, with the way back online.
    _offlineBar = new QWidget;
    _offlineBar->setObjectName(QStringLiteral("offlineBar"));
    _offlineBar->setAttribute(Qt::WA_StyledBackground, true);
    _offlineBar->setStyleSheet(QStringLiteral("#offlineBar { background: #FFF4D6; border-top: 1px solid #E8C766;"
                                              " border-bottom: 1px solid #E8C766; }"));
    auto* barLayout = new QHBoxLayout(_offlineBar);
    barLayout->setContentsMargins(kSideSpace, 6, kSideSpace, 6);
    _offlineText = new QLabel(tr(kOfflineText));
    _offlineText->setObjectName(QStringLiteral("offlineText"));
    QFont barFont(QStringLiteral("Montserrat"));
    barFont.setPixelSize(14);
    barFont.setWeight(QFont::Medium);
    _offlineText->setFont(barFont);
    _offlineText->setStyleSheet(QStringLiteral("color: #5C4300;"));
    barLayout->addWidget(_offlineText, 1);
    _offlineRetry = new QPushButton(library_icons::icon(library_icons::paintRefresh, AppStyles::secondaryColor(), 18),
                                    tr("Retry"));
    _offlineRetry->setObjectName(QStringLiteral("offlineRetry"));
    _offlineRetry->setCursor(Qt::PointingHandCursor);
    _offlineRetry->setStyleSheet(QStringLiteral(
        "QPushButton { background: white; color: #4F9651; border: 1px solid #4F9651; border-radius: 16px;"
        " padding: 6px 18px; font-family: Montserrat; font-weight: 600; font-size: 14px; }"
        "QPushButton:hover { background: #F1F7F1; } QPushButton:disabled { color: #9E9E9E; border-color: #BDBDBD; }"));
    // True marks a retry the user asked for: a failure then shows a message, whereas the timer's
    // retries stay silent.
    connect(_offlineRetry, &QPushButton::clicked, this, [this] { _retryOnline(true); });
    barLayout->addWidget(_offlineRetry);
    _offlineBar->setVisible(_state._offline);
    root->addWidget(_offlineBar);
    // Single-shot: each timeout runs one retry, and _scheduleAutoRetry starts it again with the
    // next, longer delay.
    _autoRetry = new QTimer(this);
    _autoRetry->setSingleShot(true);
    connect(_autoRetry, &QTimer::timeout, this, [this] { _retryOnline(false); });

    // Body: exactly one of loading, error, empty, grid.
    auto* bodyBox = new QWidget;
    auto* bodyLayout = new QVBoxLayout(bodyBox);
    bodyLayout->setContentsMargins(kSideSpace, 0, kSideSpace, 0);
    bodyLayout->setSpacing(0);
    _toolbar = new LibraryToolbar;
    {
        Preferences* prefs = Preferences::instance();
        // Restored before queryChanged is connected below, so setting the saved choices neither
        // refilters nor writes the preferences back.
        _toolbar->setChoices(LibraryQuery::sortFromKey(prefs->value(kSortKey).toString()),
                             LibraryQuery::showFromKey(prefs->value(kShowKey).toString()));
    }
    connect(_toolbar, &LibraryToolbar::queryChanged, this, &DocumentListPage::_queryChanged);
    bodyLayout->addWidget(_toolbar);
    // Holds the loading, error, empty, grid and no-match pages; redraw chooses which one shows.
    _body = new QStackedWidget;
    _body->setObjectName(QStringLiteral("libraryBody"));
    bodyLayout->addWidget(_body);
    root->addWidget(bodyBox, 1);

    _loadingView = new QWidget;
    _loadingView->setObjectName(QStringLiteral("loadingView"));
    auto* loadingLayout = new QVBoxLayout(_loadingView);
    loadingLayout->addStretch();
    loadingLayout->addWidget(new Spinner(nullptr, 36, AppStyles::secondaryColor(), 4.0), 0, Qt::AlignCenter);
    loadingLayout->addStretch();
    _body->addWidget(_loadingView);

    _errorView = new QWidget;
    _errorView->setObjectName(QStringLiteral("errorView"));
    auto* errorLayout = new QVBoxLayout(_errorView);
    errorLayout->addStretch();
    auto* errorIcon = new QLabel;
    // At the screen's scale (at least 2), never the 1x bitmap enlarged.
    errorIcon->setPixmap(library_icons::icon(library_icons::paintError, QColor::fromRgba(0xFFF44336), 40)
                             .pixmap(QSize(40, 40), std::max<qreal>(2.0, devicePixelRatioF())));
    errorLayout->addWidget(errorIcon, 0, Qt::AlignCenter);
    errorLayout->addSpacing(12);
    QFont titleMedium(QStringLiteral("Montserrat"));
    titleMedium.setPixelSize(16);
    titleMedium.setWeight(QFont::Medium);
    auto* errorTitle = centredText(tr("Error loading documents"), titleMedium, QColor(0x1c, 0x1b, 0x1f));
    errorTitle->setObjectName(QStringLiteral("errorTitle"));
    errorLayout->addWidget(errorTitle);
    errorLayout->addSpacing(8);
    // The caption style's colour when it has one, else a fixed grey.
    _errorText = centredText({}, AppStyles::caption().font(), AppStyles::caption().color.value_or(QColor(0x49, 0x45, 0x4f)));
    _errorText->setObjectName(QStringLiteral("errorText"));
    // Selectable so the failure text can be copied out of the error view.
    _errorText->setTextInteractionFlags(Qt::TextSelectableByMouse);
    errorLayout->addWidget(_errorText);
    errorLayout->addSpacing(16);
    _retry = new QPushButton(library_icons::icon(library_icons::paintRefresh, AppStyles::secondaryColor(), 18),
                             tr("Retry"));
    _retry->setObjectName(QStringLiteral("retryButton"));
    _retry->setCursor(Qt::PointingHandCursor);
    _retry->setStyleSheet(QStringLiteral(
        "QPushButton { background: white; color: #4F9651; border: none; border-radius: 18px; padding: 8px 20px;"
        " font-family: Montserrat; font-weight: 600; font-size: 14px; }"
        "QPushButton:hover { background: #F1F7F1; }"));
    // Reloads by the same path as at start, which reads the kept list instead while offline.
    connect(_retry, &QPushButton::clicked, this, [this] { _loadDocuments(); });
    errorLayout->addWidget(_retry, 0, Qt::AlignCenter);
    errorLayout->addStretch();
    _body->addWidget(_errorView);

    _emptyView = new QWidget;
    _emptyView->setObjectName(QStringLiteral("emptyView"));
    auto* emptyLayout = new QVBoxLayout(_emptyView);
    emptyLayout->addWidget(centredText(tr("No documents available"), AppStyles::bodyText().font(),
                                       AppStyles::bodyText().color.value_or(AppStyles::primaryColor())));
    _body->addWidget(_emptyView);

    _grid = new DocumentGrid(_thumbnails);
    _grid->setObjectName(QStringLiteral("documentGrid"));
    // The grid passes an index into the view; bindCard turns it into a document through _view.
    _grid->setBinder([this](DocumentCard* card, int index) { bindCard(card, index); });
    _body->addWidget(_grid);

    // The search or a filter leaves nothing to show.
    _noMatchView = new QWidget;
    _noMatchView->setObjectName(QStringLiteral("noMatchView"));
    auto* noMatchLayout = new QVBoxLayout(_noMatchView);
    noMatchLayout->addStretch();
    auto* noMatchText = centredText(tr("No patterns match."), AppStyles::bodyText().font(),
                                    AppStyles::bodyText().color.value_or(AppStyles::primaryColor()));
    noMatchText->setObjectName(QStringLiteral("noMatchText"));
    noMatchLayout->addWidget(noMatchText);
    noMatchLayout->addSpacing(12);
    auto* showAll = new QPushButton(tr("Show all patterns"));
    showAll->setObjectName(QStringLiteral("showAllButton"));
    showAll->setCursor(Qt::PointingHandCursor);
    showAll->setStyleSheet(QStringLiteral(
        "QPushButton { background: white; color: #4F9651; border: 1px solid #4F9651; border-radius: 16px;"
        " padding: 6px 18px; font-family: Montserrat; font-weight: 600; font-size: 14px; }"
        "QPushButton:hover { background: #F1F7F1; } QPushButton:focus { border: 3px solid #4F9651; }"));
    // Clears the search, then clicks the toolbar's All choice as a user would; the page reads the
    // resulting query back from the toolbar.
    connect(showAll, &QPushButton::clicked, this, [this] {
        _toolbar->searchField()->clear();
        _toolbar->showButton(LibraryQuery::Show::All)->click();
    });
    noMatchLayout->addWidget(showAll, 0, Qt::AlignCenter);
    noMatchLayout->addStretch();
    _body->addWidget(_noMatchView);

    // Keyboard: Ctrl+F finds, Down from the search goes to the cards, Tab
    // follows the screen from the header down.
    auto* find = new QShortcut(QKeySequence::Find, this);
    // Only while the focus is inside this page, so Ctrl+F on another screen does nothing here.
    find->setContext(Qt::WidgetWithChildrenShortcut);
    connect(find, &QShortcut::activated, this, [this] {
        if (_toolbar->isVisible()) _toolbar->focusSearch();
    });
    // Down from the search field moves to the grid only when the grid is the page shown, not the
    // loading, error or no-match view.
    connect(_toolbar, &LibraryToolbar::leaveDown, this, [this] {
        if (_grid->isVisible()) _grid->setFocus(Qt::TabFocusReason);
    });
    // setTabOrder is applied pair by pair along the list: header buttons, offline Retry, the
    // toolbar's own chain, grid, Show all, Retry; it is rebuilt whenever the toolbar's chain
    // changes.
    const auto chainTabs = [this, showAll] {
        QList<QWidget*> chain{_refresh, _logoutButton, _offlineRetry};
        chain += _toolbar->focusChain();
        chain << _grid << showAll << _retry;
        for (qsizetype i = 1; i < chain.size(); ++i) setTabOrder(chain.at(i - 1), chain.at(i));
    };
    chainTabs();
    connect(_toolbar, &LibraryToolbar::focusChainChanged, this, chainTabs);
    setAccessibleName(tr("My Personal Vellmora Library"));
    _refresh->setAccessibleName(tr("Refresh"));
    _logoutButton->setAccessibleName(tr("Logout"));
    // A 3 px border on focus, so keyboard users can see which header button has it.
    const QString headerFocus = QStringLiteral("QToolButton:focus { border: 3px solid #4F9651; border-radius: 8px; }");
    _refresh->setStyleSheet(headerFocus);
    _logoutButton->setStyleSheet(headerFocus);
    _retry->setStyleSheet(_retry->styleSheet() + QStringLiteral("QPushButton:focus { border: 3px solid #4F9651; }"));
    _offlineRetry->setStyleSheet(_offlineRetry->styleSheet() +
                                 QStringLiteral("QPushButton:focus { border: 3px solid #4F9651; }"));

    auto* footer = new AppFooter;
    // Ignored horizontally, so the footer's width hint does not set a minimum width for the
    // window.
    footer->setSizePolicy(QSizePolicy::Ignored, footer->sizePolicy().verticalPolicy());
    root->addWidget(footer);

    // Puts the body into a page before any load begins; _loadDocuments then marks loading and
    // redraws on its own.
    redraw();
    _loadDocuments(); // runs on its own; the spinner shows at once
    // Started offline: the automatic retry is armed, taking the first delay while _nextAutoRetry
    // is still zero.
    if (_state._offline) _scheduleAutoRetry();
}

DocumentListPage::~DocumentListPage() {
    // Leaving the library (logout, quitting) need not wait for a large list to be freed.
    releaseOffThread(std::move(_state._documents), std::move(_indexById), std::move(_libraryIndex), std::move(_view));
}

// A linear search through the cards in view only; a document scrolled out gives nullptr, and its
// card is filled when the grid binds it again.
DocumentCard* DocumentListPage::cardFor(const QString& id) const {
    for (DocumentCard* card : _grid->visibleCards())
        if (card->model().id == id) return card;
    return nullptr;
}

bool DocumentListPage::showsNoMatch() const { return bodyState() == QLatin1String("grid") && _view.empty(); }

// Order matters: loading wins over error, error over empty, so during a refresh the spinner shows
// even when a list is already held.
QString DocumentListPage::bodyState() const {
    if (_state._isLoading) return QStringLiteral("loading");
    if (_state._error) return QStringLiteral("error");
    if (_state._documents.isEmpty()) return QStringLiteral("empty");
    return QStringLiteral("grid");
}

// Builds a card's model from the page state alone; busy and progress are set only online.
DocumentCardModel DocumentListPage::cardModel(const Document& document) const {
    DocumentCardModel m;
    m.id = document.id;
    m.title = displayTitle(document);
    m.imageUrl = document.imageUrl;
    if (_state._offline) {
        // Offline every document on this computer opens, even an older version.
        m.action = _state._localFile.contains(document.id) ? DocumentCardModel::Action::Open
                   : _state._updateAvailable.value(document.id) ? DocumentCardModel::Action::Update
                                                                : DocumentCardModel::Action::Download;
        return m;
    }
    if (_state._downloaded.value(document.id)) {
        m.action = DocumentCardModel::Action::Open; // takes precedence over a download still finishing
    } else {
        m.action = _state._updateAvailable.value(document.id) ? DocumentCardModel::Action::Update
                                                               : DocumentCardModel::Action::Download;
        m.busy = _state._downloading.value(document.id);
        if (m.busy) {
            // No progress yet defaults to {0, -1}: the total -1 makes the card show only the
            // spinner.
            const auto progress = _state._progress.value(document.id, {0, -1});
            m.received = progress.first;
            m.total = progress.second;
        }
    }
    return m;
}

void DocumentListPage::bindCard(DocumentCard* card, int index) {
    // An index past the view, or a view entry past the list, leaves the card as it was bound
    // before.
    if (index < 0 || size_t(index) >= _view.size()) return;
    const int document = _view[size_t(index)];
    if (document < 0 || document >= _state._documents.size()) return;
    card->bind(cardModel(_state._documents.at(document)));
    // Disconnected first because cards are recycled: without it each bind would add another
    // connection, and one press would call onCardAction once per past bind.
    disconnect(card, &DocumentCard::actionPressed, this, nullptr);
    connect(card, &DocumentCard::actionPressed, this, &DocumentListPage::onCardAction);
}

// Picks the body page from bodyState; a list that the query empties shows the no-match page
// instead of the grid.
void DocumentListPage::redraw() {
    const QString state = bodyState();
    if (state == QLatin1String("loading")) _body->setCurrentWidget(_loadingView);
    else if (state == QLatin1String("error")) {
        _errorText->setText(*_state._error);
        _body->setCurrentWidget(_errorView);
    } else if (state == QLatin1String("empty")) _body->setCurrentWidget(_emptyView);
    else _body->setCurrentWidget(_view.empty() ? _noMatchView : static_cast<QWidget*>(_grid));
    // Find and sort stay while a refresh runs (the list shown is still there).
    _toolbar->setVisible(!_state._documents.isEmpty() && !_state._error);
    // Rebinding the cards in view makes their buttons and spinners follow the state changed before
    // this call.
    _grid->rebindVisible();
}

void DocumentListPage::onCardAction(const QString& id) {
    // Looked up by id, not by grid index, so a press still finds its document after the view has
    // changed.
    const int index = _indexById.value(id, -1);
    if (index < 0 || index >= _state._documents.size()) return;
    const Document document = _state._documents.at(index);
    if (_state._offline) {
        if (_state._localFile.contains(id)) _openDocument(document);
        else showMessage(this, tr(kNeedsServerText));
        return;
    }
    // Online, Update and Download both start a download; a press while one runs is ignored.
    if (_state._downloaded.value(id)) {
        _openDocument(document);
    } else if (!_state._downloading.value(id)) {
        _handleDownload(document);
    }
}

// Empty while online, whatever the hidden label still holds.
QString DocumentListPage::offlineBarText() const { return _state._offline ? _offlineText->text() : QString(); }

void DocumentListPage::_publish(QList<Document> documents, QHash<QString, int> index,
                                std::shared_ptr<const LibraryIndex> libraryIndex, std::vector<int> view,
                                LibraryQuery viewQuery) {
    // Bumping the generation makes a filter pass that started on the old list drop its result.
    ++_listGeneration;
    // The old list, index and view are swapped out and freed on a worker; _view is left empty, so
    // _applyView finds no document to keep and setCount only clamps the current index.
    releaseOffThread(std::exchange(_state._documents, std::move(documents)), std::exchange(_indexById, std::move(index)),
                     std::exchange(_libraryIndex, std::move(libraryIndex)), std::exchange(_view, {}));
    _state._isLoading = false;
    _applyView(std::move(view), viewQuery, false);
    // Typed or chosen while the list was being prepared.
    if (!(viewQuery == _toolbar->query())) _refilter(true);
}

// keep is the document, not the grid slot, under the current card: with current 3 and _view[3] ==
// 42, a new view holding 42 at position 7 moves the current card to 7.
void DocumentListPage::_applyView(std::vector<int> view, const LibraryQuery& query, bool fromTop) {
    // A change of state keeps the keyboard on the same document where it can.
    const int current = _grid->currentIndex();
    const int keep = !fromTop && current >= 0 && size_t(current) < _view.size() ? _view[size_t(current)] : -1;
    _view = std::move(view);
    _viewQuery = query;
    _grid->setCount(int(_view.size()));
    if (fromTop) {
        // From the top: scrolled to the start and the first card made current (or none when the
        // view is empty).
        _grid->verticalScrollBar()->setValue(0);
        _grid->setCurrentIndex(0);
    } else if (keep >= 0) {
        const auto at = std::find(_view.begin(), _view.end(), keep);
        if (at != _view.end()) _grid->setCurrentIndex(int(at - _view.begin()));
    }
    // The count text gets the shown and total numbers and whether the query narrows the list.
    _toolbar->setCountText(libraryCountText(qsizetype(_view.size()), _state._documents.size(), query.narrows()));
    redraw();
    emit viewChanged();
}

// Sort and show are written only when they differ from what is stored, so typing in the search
// changes no preference.
void DocumentListPage::_queryChanged() {
    const LibraryQuery query = _toolbar->query();
    // Remembered for the next time; written only when a choice changes, not per keystroke.
    Preferences* prefs = Preferences::instance();
    if (prefs->value(kSortKey).toString() != LibraryQuery::sortKey(query.sort))
        prefs->setValue(kSortKey, LibraryQuery::sortKey(query.sort));
    if (prefs->value(kShowKey).toString() != LibraryQuery::showKey(query.show))
        prefs->setValue(kShowKey, LibraryQuery::showKey(query.show));
    _refilter(true);
}

QCoro::Task<> DocumentListPage::_refilter(bool fromTop) {
    // OR-ed in, so a pending pass keeps a from-top request even if a later caller asked without
    // one.
    _filterFromTop = _filterFromTop || fromTop;
    if (_filtering) {
        _filterAgain = true; // the running pass is followed by one with the newest query
        co_return;
    }
    // Before the first list arrives there is nothing to filter; the load builds its own view from
    // the toolbar's query.
    if (!_libraryIndex) co_return; // no list yet: the scan applies the query itself
    QPointer<DocumentListPage> self(this);
    _filtering = true;
    do {
        _filterAgain = false;
        const bool top = std::exchange(_filterFromTop, false);
        // Generation and query are taken per pass, so each pass works on one list and one query.
        const int generation = _listGeneration;
        const LibraryQuery query = _toolbar->query();
        // Copies share their data with the screen's (no list is copied); the
        // worker only reads them.
        auto work = [index = _libraryIndex, byId = _indexById, downloaded = _state._downloaded,
                     updates = _state._updateAvailable, opened = _openedAt, query] {
            return viewOf(*index, byId, downloaded, updates, opened, query);
        };
        std::vector<int> view;
        bool done = false;
        try {
            auto filtering = runOffThread(std::move(work));
            view = co_await filtering;
            done = true;
        } catch (const std::exception& e) {
            if (self) consoleLine(QStringLiteral("[Library] search failed: ") + failureText(e));
        }
        // The page may have been destroyed during the await; no member may be touched then.
        if (!self) co_return;
        // A list published meanwhile came with its own view.
        if (done && generation == _listGeneration) _applyView(std::move(view), query, top);
    } while (_filterAgain && _libraryIndex);
    _filtering = false;
}

// Recorded in milliseconds since the epoch; the view is rebuilt (keeping the current card) only
// when it is sorted by recent opening.
void DocumentListPage::_rememberOpened(const QString& id) {
    _openedAt.insert(id, QDateTime::currentMSecsSinceEpoch());
    _saveOpened();
    if (_viewQuery.sort == LibraryQuery::Sort::RecentlyOpened) _refilter(false);
}

// The same coalescing as _refilter: a call during a write only marks the record dirty, and the
// running loop writes the newest copy once more.
QCoro::Task<> DocumentListPage::_saveOpened() {
    if (_savingOpened) {
        _openedDirty = true; // written again once the running write ends
        co_return;
    }
    QPointer<DocumentListPage> self(this);
    _savingOpened = true;
    do {
        _openedDirty = false;
        const QString file = RecentlyOpened::path();
        // Each pass captures a snapshot of _openedAt, so times added during the write go into the
        // next pass.
        auto saving = runOffThread([file, opened = _openedAt] { return RecentlyOpened::save(file, opened); });
        bool saved = false;
        try {
            saved = co_await saving;
        } catch (const std::exception&) {
        }
        // A false result and an exception are reported alike, and the loop still ends or repeats
        // as marked.
        if (!saved) consoleLine(QStringLiteral("[Library] could not keep the record of opened patterns in ") + file);
        if (!self) co_return;
    } while (_openedDirty);
    _savingOpened = false;
}

// Offline it reads the kept list instead; online each call takes a new generation, and results of
// an older call are dropped at every await.
QCoro::Task<> DocumentListPage::_loadDocuments() {
    if (_state._offline) {
        auto loading = _loadOffline();
        co_await loading;
        co_return;
    }
    QPointer<DocumentListPage> self(this);
    const int generation = ++_loadGeneration;
    _state._isLoading = true;
    _state._error.reset();
    redraw();
    // C++ does not allow co_await inside a catch handler, so the handler only records the failure
    // and the awaited cache check follows after it.
    QString failure;
    QString shownFailure;
    bool serverAway = false;
    try {
        QList<Document> documents = co_await ApiService::getDocuments();
        if (!self || generation != _loadGeneration) co_return;
        // The page may have switched to offline while the request ran; the offline load owns the
        // state then.
        if (_state._offline) co_return; // an older scan ending after the switch
        const QString folder = getAppDocumentsDirectory();
        if (!QFileInfo(folder).isDir())
            throw AppException(ShownText{QT_TRANSLATE_NOOP("vl::Message", "Unable to create the documents folder %1"), {folder}});
        const LibraryQuery query = _toolbar->query();
        // On a worker: sorting, classifying and indexing 100,000 documents would stop the window.
        auto scan = [documents = std::move(documents), folder, query, openedFile = RecentlyOpened::path(),
                     recorded = _openedAt]() mutable {
            ScanOutcome out;
            try {
                out.result = classifyDocuments(std::move(documents), folder, &out.lines);
                out.indexById = indexById(out.result.documents);
                out.openedAt = mergedOpened(RecentlyOpened::load(openedFile), recorded);
                auto prepared = std::make_shared<LibraryIndex>(LibraryIndex::build(out.result.documents, out.result.listedAt));
                out.view = viewOf(*prepared, out.indexById, out.result.downloaded, out.result.updateAvailable,
                                  out.openedAt, query);
                out.libraryIndex = std::move(prepared);
            } catch (...) {
                out.failure = std::current_exception();
            }
            return out;
        };
        // Run through QtConcurrent so the result can be taken out of the future with takeResult
        // below.
        QFuture<ScanOutcome> scanning = QtConcurrent::run(std::move(scan));
        co_await scanning;
        // Taken out of the future, not copied: the list must have no second owner.
        ScanOutcome outcome = scanning.takeResult();
        // Checked again after the scan: a newer load, a closed page or a switch to offline all
        // discard it.
        if (!self || generation != _loadGeneration || _state._offline) co_return;
        for (const QString& line : std::as_const(outcome.lines)) consoleLine(line);
        // Rethrown only after the scan's console lines have been printed, so the lines before a
        // failure are not lost.
        if (outcome.failure) std::rethrow_exception(outcome.failure);
        LibraryScanResult& result = outcome.result;
        // The previous state maps are swapped for the new ones and freed on a worker.
        releaseOffThread(std::exchange(_state._downloaded, std::move(result.downloaded)),
                         std::exchange(_state._updateAvailable, std::move(result.updateAvailable)));
        _openedAt = std::move(outcome.openedAt);
        _publish(std::move(result.documents), std::move(outcome.indexById), std::move(outcome.libraryIndex),
                 std::move(outcome.view), query);
        // Kept for the days without the server (a failure to keep it only costs
        // that), from the list the screen holds, in the server's order: no second list exists.
        keepListForOffline(LibraryCache::path(), _state._documents, _libraryIndex);
    } catch (const std::exception& e) {
        if (!self || generation != _loadGeneration) co_return;
        failure = failureText(e);
        shownFailure = shownFailureText(e);
        // No answer, none in time, or a server that cannot serve now: the
        // patterns on this computer are still there (a refused TLS peer is no such case).
        const auto* network = dynamic_cast<const NetworkFailure*>(&e);
        // A network failure of any kind but a refused TLS peer, or an unavailable server, counts
        // as the server being away.
        serverAway = (network && network->kind() != NetworkFailure::Kind::TlsRefused) ||
                     dynamic_cast<const ServerUnavailable*>(&e) != nullptr;
    }
    // Empty on the success path, which has nothing left to do.
    if (failure.isEmpty()) co_return;
    if (serverAway) {
        const QString cacheFile = LibraryCache::path();
        auto checking = runOffThread([cacheFile] { return QFileInfo::exists(cacheFile); });
        const bool cached = co_await checking;
        if (!self || generation != _loadGeneration || _state._offline) co_return;
        // With a kept list the page goes offline; without one, or when the server is not away, the
        // error view shows the shown failure text.
        if (cached) {
            consoleLine(QStringLiteral("The server cannot be reached: showing the patterns on this computer (") +
                        failure + QLatin1Char(')'));
            _goOffline();
            co_return;
        }
    }
    _state._isLoading = false;
    _state._error = shownFailure;
    redraw();
}

// Resets the back-off so the first automatic retry waits the shortest delay.
void DocumentListPage::_goOffline() {
    // Exactly as after "Continue offline": the kept list, the bar, Retry and the automatic retry.
    _state._offline = true;
    _nextAutoRetry = std::chrono::milliseconds(0);
    _offlineText->setText(tr(kOfflineText));
    _offlineBar->show();
    _loadDocuments();
    _scheduleAutoRetry();
}

// Has no generation counter: the check on _state._offline after the read drops a result when the
// page has gone online meanwhile.
QCoro::Task<> DocumentListPage::_loadOffline() {
    QPointer<DocumentListPage> self(this);
    _state._isLoading = true;
    _state._error.reset();
    redraw();
    try {
        const QString cacheFile = LibraryCache::path();
        const QString folder = getAppDocumentsDirectory();
        const LibraryQuery query = _toolbar->query();
        struct Read {
            OfflineLibrary library;
            QHash<QString, int> index;
            QHash<QString, bool> downloaded;
            QHash<QString, bool> updateAvailable;
            QHash<QString, qint64> openedAt;
            std::shared_ptr<const LibraryIndex> libraryIndex;
            std::vector<int> view;
        };
        auto reading = runOffThread([cacheFile, folder, query, openedFile = RecentlyOpened::path(), recorded = _openedAt] {
            Read read;
            // A missing or unreadable cache gives an empty list, which leads to the empty page.
            QList<Document> cached = LibraryCache::load(cacheFile).value_or(QList<Document>());
            read.library = buildOfflineLibrary(std::move(cached), folder);
            read.index = indexById(read.library.documents);
            // In current, true marks a local file of the listed version, and false an older one,
            // which shows as an update.
            for (auto it = read.library.current.cbegin(); it != read.library.current.cend(); ++it) {
                if (it.value()) read.downloaded.insert(it.key(), true);
                else read.updateAvailable.insert(it.key(), true);
            }
            read.openedAt = mergedOpened(RecentlyOpened::load(openedFile), recorded);
            auto prepared = std::make_shared<LibraryIndex>(LibraryIndex::build(read.library.documents, read.library.listedAt));
            read.view = viewOf(*prepared, read.index, read.downloaded, read.updateAvailable, read.openedAt, query);
            read.libraryIndex = std::move(prepared);
            return read;
        });
        Read read = co_await reading;
        // Still reading while the page went online: the online load owns the state.
        if (!self || !_state._offline) co_return;
        _state._localFile = std::move(read.library.localFile);
        _state._downloaded = std::move(read.downloaded);
        _state._updateAvailable = std::move(read.updateAvailable);
        _openedAt = std::move(read.openedAt);
        _publish(std::move(read.library.documents), std::move(read.index), std::move(read.libraryIndex),
                 std::move(read.view), query);
    } catch (const std::exception& e) {
        if (!self) co_return;
        _state._isLoading = false;
        _state._error = shownFailureText(e);
        redraw();
    }
}

void DocumentListPage::_scheduleAutoRetry() {
    if (!_state._offline) return;
    // Zero means a fresh start; each later call doubles up to the longest: with 10 s and 60 s the
    // waits run 10, 20, 40, 60, 60 s.
    _nextAutoRetry = _nextAutoRetry.count() == 0 ? firstAutoRetry() : std::min(_nextAutoRetry * 2, longestAutoRetry());
    _autoRetry->start(_nextAutoRetry);
}

QCoro::Task<> DocumentListPage::_retryOnline(bool askedByUser) {
    // One retry at a time, and only while offline; a second click or a timeout during a retry does
    // nothing.
    if (_retrying || !_state._offline) co_return;
    QPointer<DocumentListPage> self(this);
    _retrying = true;
    _autoRetry->stop();
    _offlineRetry->setEnabled(false);
    _offlineText->setText(tr("Offline \u2014 trying to reach the server..."));
    // Unreachable stays the outcome when anything below throws, so a failure leads to the next
    // scheduled retry.
    RenewalOutcome outcome = RenewalOutcome::Unreachable;
    try {
        SessionStore* session = SessionStore::instance();
        auto readRefresh = session->getString(QStringLiteral("refresh_token"));
        const std::optional<QString> refreshToken = co_await readRefresh;
        auto readDevice = session->getString(QStringLiteral("deviceId"));
        const std::optional<QString> deviceId = co_await readDevice;
        if (!self) co_return;
        if (refreshToken && deviceId) {
            QPointer<QWidget> context(this);
            // Tells renewSession whether this page is still on its navigation stack, so work for a
            // page that has left can stop.
            auto stillShown = [self] {
                NavigationStack* stack = self ? NavigationStack::of(self.data()) : nullptr;
                return stack && stack->indexOf(self.data()) >= 0;
            };
            auto renewing = renewSession(context, stillShown, PackageInfo::current().version, *refreshToken, *deviceId);
            outcome = co_await renewing;
        } else {
            // Without a refresh token and device id there is nothing to renew; loading the list
            // online then decides.
            outcome = RenewalOutcome::Renewed; // nothing to renew: the list itself tells
        }
    } catch (const std::exception& e) {
        consoleLine(QStringLiteral("Retry failed: ") + failureText(e));
    }
    if (!self) co_return;
    _retrying = false;
    _offlineRetry->setEnabled(true);
    _offlineText->setText(tr(kOfflineText));
    switch (outcome) {
    // Back online: local file paths are cleared because online opening builds the path itself, and
    // queued activity is flushed before the list loads.
    case RenewalOutcome::Renewed: {
        _state._offline = false;
        _state._localFile.clear();
        _nextAutoRetry = std::chrono::milliseconds(0);
        _offlineBar->hide();
        if (ActivityOutbox* outbox = ActivityOutbox::instance()) outbox->flush();
        _loadDocuments();
        break;
    }
    case RenewalOutcome::SignIn:
        // Replaces the whole stack with the sign-in screen, so Back cannot return to this page.
        if (NavigationStack* stack = NavigationStack::of(this)) stack->pushNamedAndRemoveAll(QStringLiteral("/login"));
        break;
    case RenewalOutcome::Blocked:
        break; // the blocking dialog stays
    case RenewalOutcome::Unreachable:
    case RenewalOutcome::Unreadable:
        // The message only for a press of Retry; either way the next automatic retry waits longer.
        if (askedByUser) showMessage(this, tr("The server still cannot be reached."));
        _scheduleAutoRetry();
        break;
    }
}

QCoro::Task<> DocumentListPage::_handleDownload(Document document) {
    const QString id = document.id;
    QPointer<DocumentListPage> self(this);
    // Marking the download and clearing old progress before redraw shows the spinner with no
    // figure.
    _state._downloading.insert(id, true);
    _state._progress.remove(id);
    redraw();

    DownloadServices services = apiDownloadServices();

    DownloadHooks hooks;
    hooks.owner = this;
    // Each hook holds a QPointer, so a page closed during a download makes the hooks do nothing.
    hooks.progress = [self, id](qint64 received, qint64 total) {
        if (!self) return;
        const auto before = self->_state._progress.value(id, {0, -1});
        self->_state._progress.insert(id, {received, total});
        // Redraw the one card only when the shown figure changes.
        const auto percent = [](std::pair<qint64, qint64> p) { return p.second > 0 ? p.first * 100 / p.second : -1; };
        if (percent(before) == percent({received, total})) return;
        if (DocumentCard* card = self->cardFor(id)) self->bindCard(card, card->boundIndex());
    };
    hooks.downloaded = [self, id] {
        if (!self) return;
        self->_state._downloaded.insert(id, true);
        // Downloaded and no longer needing an update: cardModel then offers Open.
        self->_state._updateAvailable.insert(id, false);
        self->redraw();
        // "Updates available" no longer holds it; "On this computer" now does.
        if (self->_viewQuery.usesState()) self->_refilter(false);
    };
    hooks.failed = [self](const QString& message) {
        if (self) showMessage(self, message);
    };
    // Clears the busy mark and the progress; together with redraw the card returns to a pressable
    // button.
    hooks.finished = [self, id] {
        if (!self) return;
        self->_state._downloading.insert(id, false);
        self->_state._progress.remove(id);
        self->redraw();
    };
    co_await downloadDocument(std::move(document), std::move(services), std::move(hooks));
}

void DocumentListPage::_openDocument(const Document& document) {
    // The id is checked before it goes into a file path; a rejected id shows the message and
    // nothing opens.
    if (!isSafeDocumentId(document.id)) {
        showMessage(this, QCoreApplication::translate("vl::Message", kInvalidDocumentIdMessage));
        return;
    }
    // Offline the local file may be an older version; otherwise the path is built from the
    // documents folder and the expected file name.
    const QString path = _state._offline && _state._localFile.contains(document.id)
                             ? _state._localFile.value(document.id)
                             : buildFilePath(getAppDocumentsDirectory(), _expectedFileName(document));
    const QVariantMap arguments{{QStringLiteral("documentId"), document.id}, {QStringLiteral("documentPath"), path}};
    if (NavigationStack* stack = NavigationStack::of(this)) stack->pushNamed(QStringLiteral("/pdf"), arguments);
    // Recorded after the viewer is pushed; the log call is not awaited, so it never holds the
    // viewer back.
    _rememberOpened(document.id);
    logOpen(document.id);
}

QCoro::Task<> DocumentListPage::_logout() {
    QPointer<DocumentListPage> self(this);
    // True by default, so only a failed or thrown remove shows the message.
    bool removed = true;
    try {
        // Only the access token: the refresh token, device id and expiry stay.
        removed = co_await SessionStore::instance()->remove(QStringLiteral("token"));
    } catch (const std::exception& e) {
        removed = false;
        consoleLine(QStringLiteral("Logout: ") + failureText(e));
    }
    if (!self) co_return;
    // Shown on the window, so it stays while the sign-in screen replaces this one.
    if (!removed) showMessage(window(), tr(kSignInNotRemovedMessage), 8000);
    // Goes to sign-in whether or not the token was removed, replacing the whole stack.
    if (NavigationStack* stack = NavigationStack::of(this)) stack->pushNamedAndRemoveAll(QStringLiteral("/login"));
}

} // namespace vl
