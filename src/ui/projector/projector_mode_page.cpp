// Longer than most files: the operator's view acts on one calibration,
// placement and look, and its controls, keys, setups and the projector window
// follow them together; the composition, renderer and window have their own files.
#include "ui/projector/projector_mode_page.h"

#include "core/common/app_exception.h"
#include "core/common/console.h"
#include "core/common/navigation.h"
#include "core/common/number_format.h"
#include "core/common/run_off_thread.h"
#include "core/models/bookmarks.h"
#include "core/projection/table_geometry.h"
#include "ui/projector/projector_views.h"
#include "ui/projector/projector_window.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QVBoxLayout>

#include <cmath>
#include <functional>

namespace vl {

namespace {

// A function-local static, so setActivityLogger can replace the logger for every page that opens
// later; it starts as defaultActivityLogger().
ActivityLogger& activityLogger() {
    static ActivityLogger logger = defaultActivityLogger();
    return logger;
}

// Fire and forget: the mode opens at once, the record follows.
QCoro::Task<> logProject(QString id, int page, double width, double height) {
    try {
        // The logger is copied, so a logger swapped in later does not change this record; a logger
        // that tests false means nothing is recorded.
        ActivityLogger logger = activityLogger();
        if (!logger) co_return;
        // Built before the co_await: g++ 12 mishandles braced temporaries inside one.
        JsonFields details;
        details.add(QStringLiteral("page"), page);
        details.add(QStringLiteral("surface_width"), width);
        details.add(QStringLiteral("surface_height"), height);
        const QString action = QStringLiteral("PROJECT");
        auto sending = logger(action, id, details);
        co_await sending;
    } catch (const std::exception& e) {
        // Nobody awaits this task, so a failure only ever reaches the console.
        consoleLine(QStringLiteral("[LogAction][ERROR] PROJECT for ") + id + QStringLiteral(": ") + failureText(e));
    }
}

// The order matches corner indexes 0 to 3 used by the corner combo box, selectCorner and
// _calibration.corners, as well as the order insetQuad builds; the texts are translated where they
// are added to the combo box.
const char* const kCornerNames[] = {QT_TRANSLATE_NOOP("vl::ProjectorModePage", "Top left"),
                                    QT_TRANSLATE_NOOP("vl::ProjectorModePage", "Top right"),
                                    QT_TRANSLATE_NOOP("vl::ProjectorModePage", "Bottom right"),
                                    QT_TRANSLATE_NOOP("vl::ProjectorModePage", "Bottom left")};

// Compares names only; returns null when no connected screen has that name, and callers use that
// to report a screen that is not connected.
QScreen* screenNamed(const QString& name) {
    for (QScreen* s : QGuiApplication::screens())
        if (s->name() == name) return s;
    return nullptr;
}

// The projector: the screen remembered, else the first that is not the one the
// operator's window is on, else the primary.
QScreen* defaultProjectorScreen(const QWidget* operatorView) {
    // A remembered name that no longer matches any connected screen falls through to the other two
    // choices.
    if (QScreen* s = screenNamed(rememberedProjectorScreen())) return s;
    const QScreen* mine = operatorView->screen();
    for (QScreen* s : QGuiApplication::screens())
        if (s != mine) return s;
    return QGuiApplication::primaryScreen();
}

QSize devicePixels(const QScreen* s) { return projectorPixels(s); }

// The corners sit 10% in from each edge, in the same order as kCornerNames; for example, 1920 x
// 1080 gives (192,108), (1728,108), (1728,972) and (192,972).
Quad insetQuad(QSize screen) {
    const double mx = screen.width() * 0.1, my = screen.height() * 0.1;
    return {QPointF(mx, my), QPointF(screen.width() - mx, my), QPointF(screen.width() - mx, screen.height() - my),
            QPointF(mx, screen.height() - my)};
}

} // namespace

// Only pages that open after this call use the new logger; a record already being sent keeps the
// copy it took.
void ProjectorModePage::setActivityLogger(ActivityLogger logger) { activityLogger() = std::move(logger); }

ProjectorModePage::ProjectorModePage(const QVariant& arguments, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("projectorModePage"));
    setFocusPolicy(Qt::StrongFocus);
    const QVariantMap args = arguments.toMap();
    _path = args.value(QStringLiteral("path")).toString();
    _documentId = args.value(QStringLiteral("documentId")).toString();
    // Pages are numbered from 1; a missing, zero or negative page becomes 1.
    _page = std::max(1, args.value(QStringLiteral("page"), 1).toInt());
    _layers = args.value(QStringLiteral("layers")).value<PrintLayers>();
    _unit = preferredLengthUnit();

    _renderer = new ProjectionRenderer(this);
    // The window gets no parent, so it can be a separate top-level window on another screen; the
    // destructor deletes it.
    _projector = new ProjectorWindow(nullptr);
    // Closing the window must not delete it, because _projector would then point at freed memory.
    _projector->setAttribute(Qt::WA_DeleteOnClose, false);
    QScreen* screen = defaultProjectorScreen(this);
    _calibration.screen = devicePixels(screen);
    _calibration.corners = insetQuad(_calibration.screen);
    // The default surface is stored in inches: 60 x 45 cm becomes about 23.62 x 17.72 in,
    // otherwise 24 x 18 in.
    _calibration.surface = _unit == LengthUnit::Centimetres ? QSizeF(60 / 2.54, 45 / 2.54) : QSizeF(24, 18);
    // The first saved setup for this projector starts the session calibrated.
    for (const ProjectorSetup& s : loadProjectorSetups())
        if (s.screen.name == screen->name() && s.screen.pixels == _calibration.screen) {
            _calibration = s.calibration();
            _unit = s.unit;
            break;
        }
    // Builds the controls before anything below reads or writes them through _syncControls or
    // _refresh.
    _buildUi();
    connect(_renderer, &ProjectionRenderer::frameReady, this, [this](const QImage& frame) {
        if (_projector) _projector->setFrame(frame);
        _preview->frame = frame;
        _preview->update();
        _status->setText(tr("Frame made in %1 ms").arg(_renderer->lastFrameMs(), 0, 'f', 1));
        // The map's picture waits for the first frame: the projector comes first.
        if (_source && !_pictureAsked) {
            _pictureAsked = true;
            _makePicture();
        }
        emit frameShown();
    });
    connect(_projector, &ProjectorWindow::blackoutToggled, this, [this](bool on) {
        if (_blackout->isChecked() != on) _blackout->setChecked(on);
    });
    // Shows the window on the screen and sends the first request; with no source yet, the renderer
    // answers with a black frame or the check pattern.
    setProjectorScreen(screen);
    _syncControls();
    // Not awaited: an empty document id is recorded as "unknown", and the page does not wait for
    // the record.
    logProject(_documentId.isEmpty() ? QStringLiteral("unknown") : _documentId, _page, _calibration.surface.width(),
               _calibration.surface.height());
    // Not awaited: the constructor returns while the page is read off the UI thread.
    _open();
}

ProjectorModePage::~ProjectorModePage() {
    delete _projector;
}

QCoro::Task<> ProjectorModePage::_open() {
    // The page may be destroyed during any co_await; after each resume, self is checked before any
    // member is touched.
    QPointer<ProjectorModePage> self(this);
    const QString path = _path;
    // The page is numbered from 1 in _page, but ProjectionSource::open is given the index from 0.
    const int index = _page - 1;
    const PrintLayers layers = _layers;
    try {
        // Copies of the path, index and layers go to the worker, so it reads no member.
        auto opening = runOffThread([path, index, layers] { return ProjectionSource::open(path, index, layers); });
        std::shared_ptr<const ProjectionSource> source = co_await opening;
        if (!self) co_return;
        _source = source;
        _map->pageInches = source->pageInches();
        _renderer->setSource(source);
        _status->setText(tr("Page %1, %2 x %3 in")
                             .arg(_page)
                             .arg(displayFixed(source->pageInches().width(), 2),
                                  displayFixed(source->pageInches().height(), 2)));
        // Now that the renderer has the source, this asks for a real frame; the map's picture
        // waits for that frame in the frameReady handler.
        _refresh();
        // Bookmarks are read only after the page opens, so the page size is known for bookmarks
        // that have no point; not awaited.
        _readBookmarks();
    } catch (const std::exception& e) {
        if (!self) co_return;
        consoleLine(QStringLiteral("Error opening the projector mode: ") + failureText(e));
        _status->setText(tr("The page could not be read"));
    }
    // Also emitted when opening failed, but not if the page was destroyed while it waited.
    emit sourceReady();
}

QCoro::Task<> ProjectorModePage::_readBookmarks() {
    QPointer<ProjectorModePage> self(this);
    const QString path = _path;
    const int page = _page;
    // Taken before the co_await; with no source this is an empty size, and bookmarks without a
    // point land at (0, 0).
    const QSizeF pageInches = _source ? _source->pageInches() : QSizeF();
    QList<GoToEntry> entries;
    try {
        auto reading = runOffThread([path] { return extractBookmarks(path).bookmarks; });
        const BookmarkList bookmarks = co_await reading;
        if (!self) co_return;
        // Depth first, as the viewer lists them; only this page's, indented by depth.
        std::function<void(const BookmarkList&, int)> walk = [&](const BookmarkList& nodes, int depth) {
            for (const BookmarkNodePtr& node : nodes) {
                if (node->page == page) {
                    // Divides the point by 72 points per inch; a bookmark without a point goes to
                    // the page centre, so on an 8.5 x 11 in page that is (4.25, 5.5).
                    const QPointF point = node->point ? *node->point / 72.0
                                                      : QPointF(pageInches.width() / 2, pageInches.height() / 2);
                    // Two spaces per level, so a bookmark at depth 2 starts with four spaces.
                    entries.append({QString(depth * 2, QLatin1Char(' ')) + node->title, point});
                }
                // Children are visited even when their parent is on another page, so nested
                // bookmarks on this page are still found.
                walk(node->children, depth + 1);
            }
        };
        walk(bookmarks, 0);
    } catch (const std::exception& e) {
        if (!self) co_return;
        consoleLine(QStringLiteral("Cannot read the bookmarks for the projector: ") + failureText(e));
    }
    // Also reached after a read error, with an empty list, which leaves the combo box disabled
    // with the no-bookmarks placeholder.
    _goToEntries = entries;
    _goTo->clear();
    for (const GoToEntry& e : _goToEntries) _goTo->addItem(e.title);
    _goTo->setPlaceholderText(_goToEntries.isEmpty() ? tr("No bookmarks on this page")
                                                     : tr("Choose a bookmark"));
    // With no item current the placeholder shows; choosing an entry fires activated, which calls
    // goTo.
    _goTo->setCurrentIndex(-1);
    _goTo->setEnabled(!_goToEntries.isEmpty());
    emit bookmarksReady();
}

QCoro::Task<> ProjectorModePage::_makePicture() {
    QPointer<ProjectorModePage> self(this);
    const std::shared_ptr<const ProjectionSource> source = _source;
    try {
        auto making = runOffThread([source] { return source->renderPicture(720); });
        const QImage picture = co_await making;
        if (!self) co_return;
        _map->picture = picture;
        _map->update();
    } catch (const std::exception& e) {
        if (!self) co_return;
        consoleLine(QStringLiteral("Cannot draw the page for the projector's map: ") + failureText(e));
    }
    emit pictureReady();
}

void ProjectorModePage::_buildUi() {
    auto* root = new QHBoxLayout(this);
    auto* left = new QVBoxLayout;
    _preview = new ProjectorPreview(this);
    _map = new ProjectionMap(this);
    _magnifier = new QLabel(this);
    _magnifier->setObjectName(QStringLiteral("projectorMagnifier"));
    _magnifier->setFixedSize(160, 160);
    _magnifier->setStyleSheet(QStringLiteral("background: black; border: 1px solid #888;"));
    // Shows a 40 x 40 square of the frame around the pointer, enlarged four times to 160 x 160
    // with no smoothing, so single pixels of line weight are visible.
    _preview->hovered = [this](QPointF at) {
        const QImage& f = _preview->frame;
        if (f.isNull()) return;
        const QRect area(int(at.x()) - 20, int(at.y()) - 20, 40, 40);
        _magnifier->setPixmap(QPixmap::fromImage(f.copy(area).scaled(160, 160, Qt::IgnoreAspectRatio, Qt::FastTransformation)));
    };
    auto* previewRow = new QHBoxLayout;
    previewRow->addWidget(_preview, 1);
    previewRow->addWidget(_magnifier, 0, Qt::AlignTop);
    // The stretch factors give the preview three fifths of the left column's height and the map
    // two fifths.
    left->addLayout(previewRow, 3);
    left->addWidget(_map, 2);
    root->addLayout(left, 1);

    auto* panel = new QWidget(this);
    panel->setFixedWidth(330);
    auto* form = new QFormLayout(panel);
    // Sets the object name and returns a QWidget*, which is why each use casts back to the
    // concrete type.
    auto named = [](QWidget* w, const char* name) {
        w->setObjectName(QString::fromLatin1(name));
        return w;
    };

    _screens = static_cast<QComboBox*>(named(new QComboBox(panel), "projectorScreen"));
    for (QScreen* s : QGuiApplication::screens()) _screens->addItem(s->name());
    // The combo box index is an index into QGuiApplication::screens(); when it is out of range,
    // value(i) gives null and setProjectorScreen ignores it.
    connect(_screens, &QComboBox::activated, this, [this](int i) { setProjectorScreen(QGuiApplication::screens().value(i)); });
    form->addRow(tr("Projector"), _screens);

    _setups = static_cast<QComboBox*>(named(new QComboBox(panel), "projectorSetups"));
    auto* use = static_cast<QPushButton*>(named(new QPushButton(tr("Use"), panel), "useSetup"));
    // The item data holds the bare setup name, while the shown text may carry the not-connected
    // suffix.
    connect(use, &QPushButton::clicked, this, [this] { useSetup(_setups->currentData().toString()); });
    auto* setupRow = new QHBoxLayout;
    setupRow->addWidget(_setups, 1);
    setupRow->addWidget(use);
    form->addRow(tr("Saved setups"), setupRow);
    _setupNote = static_cast<QLabel*>(named(new QLabel(panel), "setupNote"));
    _setupNote->setWordWrap(true);
    form->addRow(_setupNote);
    connect(_setups, &QComboBox::currentIndexChanged, this, [this] { _setupNote->setText(setupNotice()); });
    _setupName = static_cast<QLineEdit*>(named(new QLineEdit(panel), "setupName"));
    _setupName->setPlaceholderText(tr("Name, e.g. Cutting table"));
    auto* save = static_cast<QPushButton*>(named(new QPushButton(tr("Save setup"), panel), "saveSetup"));
    connect(save, &QPushButton::clicked, this, [this] { saveSetup(_setupName->text()); });
    auto* saveRow = new QHBoxLayout;
    saveRow->addWidget(_setupName, 1);
    saveRow->addWidget(save);
    form->addRow(saveRow);

    _calibrate = static_cast<QCheckBox*>(named(new QCheckBox(tr("Calibrate corners"), panel), "calibrate"));
    connect(_calibrate, &QCheckBox::toggled, this, &ProjectorModePage::setCalibrating);
    _corner = static_cast<QComboBox*>(named(new QComboBox(panel), "calibrationCorner"));
    for (const char* n : kCornerNames) _corner->addItem(tr(n));
    connect(_corner, &QComboBox::activated, this, &ProjectorModePage::selectCorner);
    form->addRow(_calibrate, _corner);

    // With keyboard tracking off, a value is taken only when it is committed, not on every
    // keystroke, and each value taken sends a render request.
    auto spin = [panel, named](const char* name, double lo, double hi, int decimals) {
        auto* s = static_cast<QDoubleSpinBox*>(named(new QDoubleSpinBox(panel), name));
        s->setRange(lo, hi);
        s->setDecimals(decimals);
        s->setKeyboardTracking(false);
        return s;
    };
    _surfaceW = spin("surfaceWidth", 1, 1000, 2);
    _surfaceH = spin("surfaceHeight", 1, 1000, 2);
    _units = static_cast<QComboBox*>(named(new QComboBox(panel), "projectorUnits"));
    _units->addItem(unitSymbol(LengthUnit::Inches), int(LengthUnit::Inches));
    _units->addItem(unitSymbol(LengthUnit::Centimetres), int(LengthUnit::Centimetres));
    auto* sizeRow = new QHBoxLayout;
    sizeRow->addWidget(_surfaceW, 1);
    sizeRow->addWidget(new QLabel(QStringLiteral("x"), panel));
    sizeRow->addWidget(_surfaceH, 1);
    sizeRow->addWidget(_units);
    form->addRow(tr("Rectangle's real size"), sizeRow);
    // _syncControls writes these spin boxes, and each write emits valueChanged; without the
    // _syncing guard, those writes would feed back into setSurface and setPlacement half-updated.
    auto surfaceChanged = [this] {
        if (_syncing) return;
        // The spin boxes show the chosen unit and the calibration keeps inches, so the values are
        // converted here: 60 cm becomes about 23.62 in.
        setSurface(QSizeF(toInches(_surfaceW->value(), _unit), toInches(_surfaceH->value(), _unit)));
    };
    connect(_surfaceW, &QDoubleSpinBox::valueChanged, this, surfaceChanged);
    connect(_surfaceH, &QDoubleSpinBox::valueChanged, this, surfaceChanged);
    // The item data holds the LengthUnit value as an int, set when the items are added.
    connect(_units, &QComboBox::activated, this, [this](int i) { setUnit(LengthUnit(_units->itemData(i).toInt())); });

    _check = static_cast<QCheckBox*>(named(new QCheckBox(tr("Check pattern"), panel), "checkPattern"));
    connect(_check, &QCheckBox::toggled, this, &ProjectorModePage::setCheckPattern);
    form->addRow(_check);

    _offsetX = spin("offsetX", -2000, 2000, 3);
    _offsetY = spin("offsetY", -2000, 2000, 3);
    auto* offsetRow = new QHBoxLayout;
    offsetRow->addWidget(_offsetX);
    offsetRow->addWidget(_offsetY);
    form->addRow(tr("Page at"), offsetRow);
    // Rebuilds the offset, turn and mirror from the controls and keeps every other field of the
    // current placement.
    auto placementChanged = [this] {
        if (_syncing) return;
        ProjectionPlacement p = _placement;
        p.offset = QPointF(toInches(_offsetX->value(), _unit), toInches(_offsetY->value(), _unit));
        p.rotation = _angle->value();
        p.mirror = _mirror->isChecked();
        setPlacement(p);
    };
    connect(_offsetX, &QDoubleSpinBox::valueChanged, this, placementChanged);
    connect(_offsetY, &QDoubleSpinBox::valueChanged, this, placementChanged);

    _angle = spin("rotation", -360, 360, 1);
    auto* left90 = static_cast<QPushButton*>(named(new QPushButton(QStringLiteral("-90°"), panel), "turnLeft"));
    auto* right90 = static_cast<QPushButton*>(named(new QPushButton(QStringLiteral("+90°"), panel), "turnRight"));
    // The buttons go through turn(), which wraps the angle with fmod, while the spin box sets the
    // angle as typed.
    connect(left90, &QPushButton::clicked, this, [this] { turn(-90); });
    connect(right90, &QPushButton::clicked, this, [this] { turn(90); });
    connect(_angle, &QDoubleSpinBox::valueChanged, this, placementChanged);
    auto* turnRow = new QHBoxLayout;
    turnRow->addWidget(left90);
    turnRow->addWidget(_angle, 1);
    turnRow->addWidget(right90);
    form->addRow(tr("Turn (clockwise)"), turnRow);
    _mirror = static_cast<QCheckBox*>(named(new QCheckBox(tr("Mirror left-right"), panel), "mirror"));
    connect(_mirror, &QCheckBox::toggled, this, placementChanged);
    form->addRow(_mirror);
    _goTo = static_cast<QComboBox*>(named(new QComboBox(panel), "projectorGoTo"));
    _goTo->setPlaceholderText(tr("Reading bookmarks…"));
    _goTo->setEnabled(false);
    connect(_goTo, &QComboBox::activated, this, &ProjectorModePage::goTo);
    form->addRow(tr("Go to"), _goTo);

    _invert = static_cast<QCheckBox*>(named(new QCheckBox(tr("Light lines on black"), panel), "invert"));
    _weight = static_cast<QSpinBox*>(named(new QSpinBox(panel), "lineWeight"));
    // The same range setLook clamps to.
    _weight->setRange(0, kMaxProjectionLineWeight);
    _weight->setSuffix(QStringLiteral(" px"));
    auto lookChanged = [this] {
        if (_syncing) return;
        setLook(ProjectionLook{_invert->isChecked(), _weight->value()});
    };
    connect(_invert, &QCheckBox::toggled, this, lookChanged);
    connect(_weight, &QSpinBox::valueChanged, this, lookChanged);
    form->addRow(_invert);
    form->addRow(tr("Thicker lines"), _weight);
    // Lists the layers only when their state could be read.
    if (_layers.layers.isReadable()) form->addRow(new QLabel(_layers.summaryLine(), panel));

    _measure = static_cast<QCheckBox*>(named(new QCheckBox(tr("Measure"), panel), "measure"));
    connect(_measure, &QCheckBox::toggled, this, &ProjectorModePage::setMeasuring);
    _measureResult = static_cast<QLabel*>(named(new QLabel(panel), "measureResult"));
    form->addRow(_measure, _measureResult);
    // The line passed in is ignored; measureResult reads the preview's current line and converts
    // it with the current calibration and unit.
    _preview->measured = [this](std::optional<QLineF>) { _measureResult->setText(measureResult()); };

    _blackout = static_cast<QCheckBox*>(named(new QCheckBox(tr("Blackout (B)"), panel), "blackout"));
    connect(_blackout, &QCheckBox::toggled, this, &ProjectorModePage::setBlackout);
    form->addRow(_blackout);

    auto* close = static_cast<QPushButton*>(named(new QPushButton(tr("Close projector"), panel), "closeProjector"));
    // Closing pops this page only when the navigator has a page below it; the page's destructor
    // then deletes the projector window.
    connect(close, &QPushButton::clicked, this, [] {
        if (Navigator* n = currentNavigator(); n && n->canPop()) n->pop();
    });
    form->addRow(close);
    _status = static_cast<QLabel*>(named(new QLabel(panel), "projectorStatus"));
    _status->setWordWrap(true);
    form->addRow(_status);
    // Names for screen readers where one row's label stands for several controls, or there is none.
    setAccessibleName(tr("Projector mode"));
    _preview->setAccessibleName(tr("What the projector shows"));
    _map->setAccessibleName(tr("Page on the table"));
    _setups->setAccessibleName(tr("Saved setups"));
    _setupName->setAccessibleName(tr("Name of the setup"));
    _corner->setAccessibleName(tr("Corner"));
    _surfaceW->setAccessibleName(tr("Real width"));
    _surfaceH->setAccessibleName(tr("Real height"));
    _units->setAccessibleName(tr("Units"));
    _offsetX->setAccessibleName(tr("Page at, across"));
    _offsetY->setAccessibleName(tr("Page at, down"));
    _angle->setAccessibleName(tr("Turn (clockwise)"));
    root->addWidget(panel);
    // Run last, because it writes the setup note created above.
    _fillSetups();
}

void ProjectorModePage::_fillSetups() {
    // The selection is remembered by name, so refilling the list keeps the same setup chosen if it
    // still exists.
    const QString current = _setups->currentData().toString();
    _setups->clear();
    for (const ProjectorSetup& s : loadProjectorSetups()) {
        const bool connected = screenNamed(s.screen.name) != nullptr;
        // A setup whose screen name matches no connected screen is marked, but it stays in the
        // list.
        _setups->addItem(connected ? s.name : s.name + tr(" (not connected)"), s.name);
    }
    const int i = _setups->findData(current);
    if (i >= 0) _setups->setCurrentIndex(i);
    _setupNote->setText(setupNotice());
}

// Empty when no setup is chosen, when its name is no longer saved, or when its screen is connected
// at the saved pixel size.
QString ProjectorModePage::setupNotice() const {
    // Null before _buildUi creates the combo box.
    const QString name = _setups ? _setups->currentData().toString() : QString();
    for (const ProjectorSetup& s : loadProjectorSetups())
        if (s.name == name) {
            QScreen* screen = screenNamed(s.screen.name);
            if (!screen) return tr("Screen %1 is not connected").arg(s.screen.name);
            if (devicePixels(screen) != s.screen.pixels)
                return tr("Screen %1 is not at %2 x %3 now")
                    .arg(s.screen.name)
                    .arg(s.screen.pixels.width())
                    .arg(s.screen.pixels.height());
            return {};
        }
    return {};
}

void ProjectorModePage::_syncControls() {
    // Every control write below emits its change signal, and the handlers return early while this
    // flag is set.
    _syncing = true;
    // -1 when the window or its screen is missing, or when that screen is no longer listed; then
    // the combo box is left as it is.
    const int screenIndex = _projector && _projector->projectorScreen()
                                ? int(QGuiApplication::screens().indexOf(_projector->projectorScreen()))
                                : -1;
    if (screenIndex >= 0) _screens->setCurrentIndex(screenIndex);
    _calibrate->setChecked(_calibrating);
    _corner->setCurrentIndex(_selectedCorner);
    // Index 1 is Centimetres, following the order the items were added in _buildUi.
    _units->setCurrentIndex(_unit == LengthUnit::Centimetres ? 1 : 0);
    _surfaceW->setValue(toUnit(_calibration.surface.width(), _unit));
    _surfaceH->setValue(toUnit(_calibration.surface.height(), _unit));
    _check->setChecked(_checkPattern);
    _offsetX->setValue(toUnit(_placement.offset.x(), _unit));
    _offsetY->setValue(toUnit(_placement.offset.y(), _unit));
    _angle->setValue(_placement.rotation);
    _mirror->setChecked(_placement.mirror);
    _invert->setChecked(_look.invert);
    _weight->setValue(_look.lineWeight);
    _blackout->setChecked(_projector && _projector->isBlackout());
    _syncing = false;
}

void ProjectorModePage::_refresh() {
    // A new calibration or unit changes what the measured line is on the table.
    _measureResult->setText(measureResult());
    _map->update();
    _preview->update();
    if (_projector) _projector->setCalibrationQuad(_calibrating ? std::optional<Quad>(_calibration.corners) : std::nullopt,
                                                   _selectedCorner);
    // Corners that give no mapping send no request, so the last frame stays on the projector until
    // the corners are moved apart.
    if (!_calibration.tableToProjector()) {
        _status->setText(tr("The corners do not make a quadrilateral: move them apart"));
        return;
    }
    // While calibrating, the check pattern shows whether the corners are right.
    _renderer->request(ProjectionRequest{_calibration, _placement, _look, _checkPattern || _calibrating, _unit});
}

void ProjectorModePage::setProjectorScreen(QScreen* screen) {
    if (!screen || !_projector) return;
    const QSize pixels = devicePixels(screen);
    // A screen with the same pixel size keeps its corners, so switching between identical
    // projectors keeps the calibration.
    if (pixels != _calibration.screen) {
        // Corners in another screen's pixels mean nothing here: start from an inset rectangle.
        _calibration.screen = pixels;
        _calibration.corners = insetQuad(pixels);
    }
    // Remembered, so the next session's defaultProjectorScreen picks this screen first.
    rememberProjectorScreen(screen->name());
    _projector->showOn(screen);
    _syncControls();
    _refresh();
}

void ProjectorModePage::setCalibrating(bool on) {
    // No change sends no new render request.
    if (_calibrating == on) return;
    _calibrating = on;
    _syncControls();
    _refresh();
}

void ProjectorModePage::selectCorner(int corner) {
    // Out-of-range corners are clamped, not refused: 5 selects corner 3 and -1 selects corner 0.
    _selectedCorner = std::clamp(corner, 0, 3);
    _syncControls();
    _refresh();
}

void ProjectorModePage::moveCorner(int corner, QPointF at) {
    if (corner < 0 || corner > 3) return;
    // Corners stay on the screen: on 1920 x 1080, (2000, -5) becomes (1920, 0).
    at.setX(std::clamp(at.x(), 0.0, double(_calibration.screen.width())));
    at.setY(std::clamp(at.y(), 0.0, double(_calibration.screen.height())));
    _calibration.corners[size_t(corner)] = at;
    _selectedCorner = corner;
    _syncControls();
    _refresh();
}

// Moves the selected corner by a distance in projector pixels, so the arrow keys move it 1 px, or
// 10 px with Shift.
void ProjectorModePage::nudgeCorner(QPointF by) { moveCorner(_selectedCorner, _calibration.corners[size_t(_selectedCorner)] + by); }

void ProjectorModePage::setSurface(QSizeF inches) {
    // Written as !(x > 0), so zero, negative sizes and NaN are all refused and the old size stays.
    if (!(inches.width() > 0) || !(inches.height() > 0)) return;
    _calibration.surface = inches;
    _refresh();
}

void ProjectorModePage::setUnit(LengthUnit unit) {
    // Only the display changes: lengths stay in inches, and _syncControls converts them for the
    // spin boxes.
    _unit = unit;
    _syncControls();
    _refresh();
}

void ProjectorModePage::setCheckPattern(bool on) {
    _checkPattern = on;
    _syncControls();
    _refresh();
}

void ProjectorModePage::setPlacement(const ProjectionPlacement& placement) {
    _placement = placement;
    _syncControls();
    _refresh();
}

void ProjectorModePage::movePage(QPointF by) {
    ProjectionPlacement p = _placement;
    // The offset is in inches, so the arrow keys move the page 0.125 in, or 1 in with Shift.
    p.offset += by;
    setPlacement(p);
}

void ProjectorModePage::turn(double degrees) {
    ProjectionPlacement p = _placement;
    // fmod keeps the sign and the angle within the spin box's -360..360 range: 270 + 180 gives 90,
    // and -300 - 90 gives -30.
    p.rotation = std::fmod(p.rotation + degrees, 360.0);
    setPlacement(p);
}

void ProjectorModePage::goTo(int entry) {
    // Ignored before the page opens and for an index outside the list, such as -1 from an empty
    // combo box.
    if (entry < 0 || entry >= _goToEntries.size() || !_source) return;
    // Keeps the combo box showing the entry when goTo is called from code rather than from the
    // combo box.
    if (_goTo->currentIndex() != entry) _goTo->setCurrentIndex(entry);
    // The new placement comes from placedAt, given the page size, the bookmark's point in inches
    // and the centre of the area the projector covers.
    setPlacement(placedAt(_placement, _source->pageInches(), _goToEntries[entry].point, projectedAreaCentre(_calibration)));
}

void ProjectorModePage::setMeasuring(bool on) {
    _preview->setMeasuring(on);
    // Checking only on a difference stops the loop: a setChecked with the same value emits no
    // toggled signal.
    if (_measure->isChecked() != on) _measure->setChecked(on);
    _measureResult->setText(measureResult());
}

QString ProjectorModePage::measureResult() const {
    const std::optional<QLineF> line = _preview ? _preview->measureLine() : std::nullopt;
    return line ? measureText(_calibration, *line, _unit) : QString();
}

void ProjectorModePage::setLook(const ProjectionLook& look) {
    _look = look;
    // A weight outside the range is clamped, whichever way it arrives, so the renderer never sees
    // more than kMaxProjectionLineWeight.
    _look.lineWeight = std::clamp(_look.lineWeight, 0, kMaxProjectionLineWeight);
    _syncControls();
    _refresh();
}

void ProjectorModePage::setBlackout(bool on) {
    // Blackout is left to the window and sends no render request; the window's blackoutToggled
    // signal also keeps the check box in step.
    if (_projector) _projector->setBlackout(on);
    _syncControls();
}

bool ProjectorModePage::saveSetup(const QString& name) {
    ProjectorSetup s;
    s.name = name.trimmed();
    s.screen = ScreenIdentity{_projector && _projector->projectorScreen() ? _projector->projectorScreen()->name() : QString(),
                              _calibration.screen};
    s.corners = _calibration.corners;
    s.surface = _calibration.surface;
    s.unit = _unit;
    // A refused save with a blank name is reported as a missing name, and any other refusal as
    // corners that make no setup.
    if (!saveProjectorSetup(s)) {
        _status->setText(s.name.isEmpty() ? tr("Give the setup a name")
                                          : tr("These corners do not make a setup"));
        return false;
    }
    _fillSetups();
    // Selects the setup just saved, found by name in the refilled list.
    _setups->setCurrentIndex(_setups->findData(s.name));
    _status->setText(tr("Setup \"%1\" saved").arg(s.name));
    return true;
}

bool ProjectorModePage::useSetup(const QString& name) {
    for (const ProjectorSetup& s : loadProjectorSetups())
        if (s.name == name) {
            QScreen* screen = screenNamed(s.screen.name);
            if (!screen) {
                _status->setText(tr("Screen %1 is not connected").arg(s.screen.name));
                return false;
            }
            // Takes the setup's calibration and unit; if the screen now has another pixel size,
            // only that size is updated, the corners are kept, and the notice says so.
            _calibration = s.calibration();
            _unit = s.unit;
            if (_projector) _projector->showOn(screen);
            rememberProjectorScreen(screen->name());
            if (devicePixels(screen) != s.screen.pixels) {
                _calibration.screen = devicePixels(screen);
                _status->setText(setupNotice());
            }
            _syncControls();
            _refresh();
            return true;
        }
    // Returns false with no message when no saved setup has this name, for example when the list
    // is empty.
    return false;
}

void ProjectorModePage::keyPressEvent(QKeyEvent* event) {
    // With Shift, the step is ten times larger for corners and eight times larger for the page.
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    QPointF d;
    switch (event->key()) {
    case Qt::Key_Left: d = {-1, 0}; break;
    case Qt::Key_Right: d = {1, 0}; break;
    case Qt::Key_Up: d = {0, -1}; break;
    case Qt::Key_Down: d = {0, 1}; break;
    case Qt::Key_B:
        // Toggles against the window's current state; with no window this asks for blackout on.
        setBlackout(!(_projector && _projector->isBlackout()));
        return;
    // Other keys go to QWidget, which passes them on to the parent.
    default: QWidget::keyPressEvent(event); return;
    }
    if (_calibrating)
        nudgeCorner(d * (shift ? 10 : 1));
    else
        movePage(d * (shift ? 1.0 : 0.125));
}

void openProjectorMode(const QString& path, const QString& documentId, int page, const PrintLayers& layers) {
    // The keys match those the page's constructor reads; the page is numbered from 1.
    const QVariantMap args{{QStringLiteral("path"), path},
                           {QStringLiteral("documentId"), documentId},
                           {QStringLiteral("page"), page},
                           {QStringLiteral("layers"), QVariant::fromValue(layers)}};
    // Does nothing when there is no navigator.
    if (Navigator* n = currentNavigator()) n->pushNamed(QStringLiteral("/project"), args);
}

} // namespace vl
