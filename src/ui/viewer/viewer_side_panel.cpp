/*
 * Builds the viewer's side panel as one vertical layout: header, print section, layers, bookmarks,
 * then the tool, zoom and page rows. Every control is wired to a panel signal, and the panel acts
 * on none of them itself. showControls is the only way state comes back in: from a ViewerControls
 * snapshot it sets enabled states, texts and the measure check. addPrintAction and addZoomAction
 * append extra widgets to layouts the constructor keeps, so they work only after construction, and
 * repeated calls keep appending in order.
 */
#include "ui/viewer/viewer_side_panel.h"

#include "ui/components/accessible_control.h"
#include "ui/components/app_styles.h"
#include "ui/components/panel_parts.h"
#include "ui/viewer/bookmark_panel.h"
#include "ui/viewer/layer_panel.h"
#include "ui/viewer/print_button.h"
#include "ui/viewer/viewer_icons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

namespace vl {

// The first added action is chained in Tab order after the tiled-page button, the last built-in
// print button; each later one is chained after the action added before it.
void ViewerSidePanel::addPrintAction(QWidget* action) {
    _printSection->addWidget(action);
    placeInTabOrder(_lastPrintAction ? _lastPrintAction : _tiledPage, {action});
    _lastPrintAction = action;
}

void ViewerSidePanel::addZoomAction(QWidget* action) {
    // Before the row's closing stretch, so the row stays centred.
    _zoomRow->insertWidget(_zoomRow->count() - 1, action);
    // The zoom-in button anchors the first added action; each later one is anchored to the action
    // added before it.
    placeInTabOrder(_lastZoomAction ? _lastZoomAction : _zoomIn, {action});
    _lastZoomAction = action;
}

ViewerSidePanel::ViewerSidePanel(int width, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("sidePanelControls"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 8, 0, 8);
    layout->setSpacing(0);

    // 1. Back and logo.
    auto* header = new QHBoxLayout;
    header->setContentsMargins(8, 0, 12, 8);
    header->setSpacing(4);
    QToolButton* back =
        viewerIconButton(ViewerIcon::Back, 22, tr("Back"), QStringLiteral("backButton"), this);
    connect(back, &QToolButton::clicked, this, &ViewerSidePanel::backPressed);
    header->addWidget(back);
    auto* logo = new QLabel(this);
    logo->setObjectName(QStringLiteral("viewerLogo"));
    // The small copy of the logo: enough pixels for this size, a tenth of the decoding.
    const QPixmap logoPixmap(QStringLiteral(":/assets/images/vellmora-logo-small.png"));
    // The logo takes the row's width minus the 8 and 12 margins, the 4 px spacing and the back
    // button: width 260 with a 30 px button leaves 206.
    const int logoWidth = width - 8 - 12 - 4 - back->sizeHint().width();
    QPixmap scaledLogo =
        logoPixmap.scaled(QSize(logoWidth, 36) * 2, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    scaledLogo.setDevicePixelRatio(2);
    logo->setPixmap(scaledLogo);
    logo->setFixedHeight(36);
    logo->setAlignment(Qt::AlignCenter);
    header->addWidget(logo, 1);
    layout->addLayout(header);

    // 2-3. Print section.
    layout->addWidget(panelDivider(this));
    auto* print = new QVBoxLayout;
    print->setContentsMargins(12, 12, 12, 12);
    print->setSpacing(6); // room for the print actions on a 440 px high window
    print->addWidget(panelHeading(tr("PRINT"), this));
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(6);
    // All three print buttons start disabled until showControls reports a document; each callback
    // only emits the matching signal.
    _currentPage = new PrintButton(ViewerIcon::Document, tr("Current\nPage"),
                                   AppStyles::secondaryColor(), false, [this] { emit printCurrentPage(); }, this);
    _currentPage->setObjectName(QStringLiteral("currentPageButton"));
    _multiplePages = new PrintButton(ViewerIcon::Copy, tr("Multiple\nPages"), AppStyles::primaryColor(),
                                     false, [this] { emit printMultiplePages(); }, this);
    _multiplePages->setObjectName(QStringLiteral("multiplePagesButton"));
    _tiledPage = new PrintButton(ViewerIcon::Tiles, tr("Tiled\nPage"), AppStyles::primaryColor(), false,
                                 [this] { emit printTiledPage(); }, this);
    _tiledPage->setObjectName(QStringLiteral("tiledPageButton"));
    // An equal stretch of 1 shares the row's width evenly among the three buttons.
    buttons->addWidget(_currentPage, 1);
    buttons->addWidget(_multiplePages, 1);
    buttons->addWidget(_tiledPage, 1);
    print->addLayout(buttons);
    layout->addLayout(print);
    // Kept so that addPrintAction appends below the heading and the button row.
    _printSection = print;

    // Layers, only for documents that have them.
    _layers = new LayerPanel(this);
    layout->addWidget(_layers);

    // 4-6. Navigation.
    _bookmarks = new BookmarkPanel(this);
    // Stretch 1 gives the bookmark tree all spare height, holding the tool, zoom and page rows at
    // the bottom.
    layout->addWidget(_bookmarks, 1);

    // 7-9. Tools, zoom and page rows.
    layout->addWidget(panelDivider(this));
    auto* toolRow = new QHBoxLayout;
    toolRow->setContentsMargins(0, 8, 0, 0);
    toolRow->setSpacing(2);
    // Stretches at both ends keep the tools centred.
    toolRow->addStretch(1);
    _fitWidth = viewerIconButton(ViewerIcon::FitWidth, 20, tr("Fit width"),
                                 QStringLiteral("fitWidthButton"), this);
    connect(_fitWidth, &QToolButton::clicked, this, &ViewerSidePanel::fitWidth);
    _fitPage =
        viewerIconButton(ViewerIcon::FitPage, 20, tr("Fit page"), QStringLiteral("fitPageButton"), this);
    connect(_fitPage, &QToolButton::clicked, this, &ViewerSidePanel::fitPage);
    _find = viewerIconButton(ViewerIcon::Search, 20, tr("Find (Ctrl+F)"), QStringLiteral("findButton"),
                             this);
    connect(_find, &QToolButton::clicked, this, &ViewerSidePanel::find);
    _measure = viewerIconButton(ViewerIcon::Ruler, 20, tr("Measure (M)"),
                                QStringLiteral("measureButton"), this);
    // Checkable so the measure state shows. The checked rule is appended to the sheet the panel
    // button already has, so its own styling stays.
    _measure->setCheckable(true);
    _measure->setStyleSheet(_measure->styleSheet() +
                            QStringLiteral("QToolButton:checked { background: rgba(0,0,0,36); }"));
    // clicked carries the new checked state as measureClicked's bool.
    connect(_measure, &QToolButton::clicked, this, &ViewerSidePanel::measureClicked);
    for (QToolButton* tool : {_fitWidth, _fitPage, _find, _measure})
        toolRow->addWidget(tool);
    toolRow->addStretch(1);
    layout->addLayout(toolRow);

    auto* zoomRow = new QHBoxLayout;
    zoomRow->setContentsMargins(0, 2, 0, 0);
    zoomRow->setSpacing(2);
    zoomRow->addStretch(1);
    _zoomOut = viewerIconButton(ViewerIcon::ZoomOut, 20, tr("Zoom out"),
                                QStringLiteral("zoomOutButton"), this);
    connect(_zoomOut, &QToolButton::clicked, this, &ViewerSidePanel::zoomOut);
    _zoomLabel = new QLabel(this);
    _zoomLabel->setObjectName(QStringLiteral("zoomLabel"));
    // A fixed width keeps the row from shifting as the zoom text changes length.
    _zoomLabel->setFixedWidth(48);
    _zoomLabel->setAlignment(Qt::AlignCenter);
    _zoomLabel->setFont(panelFont(12, QFont::Medium));
    _zoomIn =
        viewerIconButton(ViewerIcon::ZoomIn, 20, tr("Zoom in"), QStringLiteral("zoomInButton"), this);
    connect(_zoomIn, &QToolButton::clicked, this, &ViewerSidePanel::zoomIn);
    zoomRow->addWidget(_zoomOut);
    zoomRow->addWidget(_zoomLabel);
    zoomRow->addWidget(_zoomIn);
    // This closing stretch must stay last, because addZoomAction inserts at count() - 1.
    zoomRow->addStretch(1);
    layout->addLayout(zoomRow);
    _zoomRow = zoomRow;

    auto* pageRow = new QHBoxLayout;
    pageRow->setContentsMargins(0, 4, 0, 4);
    pageRow->setSpacing(4);
    pageRow->addStretch(1);
    _previous = viewerIconButton(ViewerIcon::ChevronLeft, 22, tr("Previous page"),
                                 QStringLiteral("previousPageButton"), this);
    connect(_previous, &QToolButton::clicked, this, &ViewerSidePanel::previousPage);
    _pageField = new QLineEdit(this);
    _pageField->setObjectName(QStringLiteral("pageField"));
    _pageField->setFixedWidth(40);
    _pageField->setAlignment(Qt::AlignCenter);
    // Only a hint to input methods; it does not restrict what can be typed.
    _pageField->setInputMethodHints(Qt::ImhDigitsOnly);
    _pageField->setFont(panelFont(13));
    stylePanelField(_pageField, QStringLiteral("3px 2px"));
    // Enter only reports; the receiver reads and checks the text through pageField().
    connect(_pageField, &QLineEdit::returnPressed, this, &ViewerSidePanel::pageSubmitted);
    _pageField->setAccessibleName(tr("Page number"));
    _totalLabel = new QLabel(this);
    _totalLabel->setObjectName(QStringLiteral("totalPagesLabel"));
    _totalLabel->setFont(panelFont(12));
    _next = viewerIconButton(ViewerIcon::ChevronRight, 22, tr("Next page"),
                             QStringLiteral("nextPageButton"), this);
    connect(_next, &QToolButton::clicked, this, &ViewerSidePanel::nextPage);
    pageRow->addWidget(_previous);
    pageRow->addWidget(_pageField);
    pageRow->addWidget(_totalLabel);
    pageRow->addWidget(_next);
    pageRow->addStretch(1);
    layout->addLayout(pageRow);
}

void ViewerSidePanel::showControls(const ViewerControls& c) {
    // The print buttons follow hasDocument and fade through setEnabledState. The tools follow
    // ready instead, so with a document but no open page view they stay disabled.
    _currentPage->setEnabledState(c.hasDocument);
    _multiplePages->setEnabledState(c.hasDocument);
    _tiledPage->setEnabledState(c.hasDocument);
    _zoomLabel->setText(c.zoomText);
    _zoomOut->setEnabled(c.canZoomOut);
    _zoomIn->setEnabled(c.canZoomIn);
    _previous->setEnabled(c.canGoBack);
    _next->setEnabled(c.canGoForward);
    // Always shows a total: 12 gives "/ 12", and the default of 1 gives "/ 1".
    _totalLabel->setText(QStringLiteral("/ ") + QString::number(c.totalPages));
    // setChecked does not emit clicked, so mirroring the state here sends no measureClicked back.
    _measure->setChecked(c.measuring);
    for (QToolButton* tool : {_fitWidth, _fitPage, _find, _measure})
        tool->setEnabled(c.ready);
}

} // namespace vl
