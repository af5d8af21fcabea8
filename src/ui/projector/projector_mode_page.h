#pragma once
// The projector mode's operator view (route "/project"): a picture of what the
// projector shows (corner handles while calibrating, a magnifier under the
// mouse), a map of the page with the projected table, and the controls. The
// projector itself is a full-screen ProjectorWindow on the chosen screen.
//
// Arguments (QVariantMap): "path", "documentId", "page" (1-based) and
// "layers" (a PrintLayers: the viewer's chosen layers).

#include "core/pdf/print_layers.h"
#include "core/printing/print_jobs.h"
#include "core/projection/projector_setups.h"
#include "ui/projector/projection_renderer.h"

#include <QCoroTask>
#include <QPointer>
#include <QVariant>
#include <QWidget>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace vl {

class ProjectorWindow;
class ProjectorPreview;
class ProjectionMap;

class ProjectorModePage : public QWidget {
    Q_OBJECT
public:
    explicit ProjectorModePage(const QVariant& arguments, QWidget* parent = nullptr);
    ~ProjectorModePage() override;

    // Where the "PROJECT" activity record goes (the server's log, as the other
    // records); tests put their own.
    static void setActivityLogger(ActivityLogger logger);

    // State, for tests.
    ProjectorWindow* projectorWindow() const { return _projector; }
    ProjectionRenderer* renderer() const { return _renderer; }
    const ProjectorCalibration& calibration() const { return _calibration; }
    const ProjectionPlacement& placement() const { return _placement; }
    const ProjectionLook& look() const { return _look; }
    bool isCalibrating() const { return _calibrating; }
    LengthUnit unit() const { return _unit; }
    ProjectorPreview* preview() const { return _preview; }
    ProjectionMap* map() const { return _map; }
    bool isSourceReady() const { return bool(_source); }
    int selectedCorner() const { return _selectedCorner; }
    QString setupNotice() const;
    // The page's bookmarks offered by "Go to": each with the page point (inches)
    // it puts under the projector.
    struct GoToEntry {
        QString title;
        QPointF point;
    };
    const QList<GoToEntry>& goToEntries() const { return _goToEntries; }
    QString measureResult() const;

    // The actions, as the controls and keys run them.
    void setProjectorScreen(QScreen* screen);
    void setCalibrating(bool on);
    void selectCorner(int corner);
    void moveCorner(int corner, QPointF projectorPixels);
    void nudgeCorner(QPointF by);
    void setSurface(QSizeF inches);
    void setUnit(LengthUnit unit);
    void setCheckPattern(bool on);
    void setPlacement(const ProjectionPlacement& placement);
    void movePage(QPointF byInches);
    void turn(double degrees);
    void setLook(const ProjectionLook& look);
    void setBlackout(bool on);
    void goTo(int entry);
    void setMeasuring(bool on);
    bool saveSetup(const QString& name);
    bool useSetup(const QString& name);

Q_SIGNALS:
    // The page is read and its first frame requested (or reading failed).
    void sourceReady();
    // The "Go to" list is filled (possibly empty), and the map's picture made.
    void bookmarksReady();
    void pictureReady();
    void frameShown();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QCoro::Task<> _open();
    QCoro::Task<> _readBookmarks();
    QCoro::Task<> _makePicture();
    void _buildUi();
    void _refresh();
    void _syncControls();
    void _fillSetups();

    QString _path;
    QString _documentId;
    int _page = 1;
    PrintLayers _layers;

    ProjectorCalibration _calibration;
    ProjectionPlacement _placement;
    ProjectionLook _look;
    LengthUnit _unit = LengthUnit::Inches;
    bool _calibrating = false;
    bool _checkPattern = false;
    int _selectedCorner = 0;
    bool _syncing = false;

    std::shared_ptr<const ProjectionSource> _source;
    ProjectionRenderer* _renderer = nullptr;
    ProjectorWindow* _projector = nullptr; // a top-level window of its own, deleted with the page
    ProjectorPreview* _preview = nullptr;
    ProjectionMap* _map = nullptr;
    QLabel* _magnifier = nullptr;
    QList<GoToEntry> _goToEntries;
    bool _pictureAsked = false;

    QComboBox* _screens = nullptr;
    QComboBox* _setups = nullptr;
    QLabel* _setupNote = nullptr;
    QLineEdit* _setupName = nullptr;
    QCheckBox* _calibrate = nullptr;
    QComboBox* _corner = nullptr;
    QDoubleSpinBox* _surfaceW = nullptr;
    QDoubleSpinBox* _surfaceH = nullptr;
    QComboBox* _units = nullptr;
    QCheckBox* _check = nullptr;
    QDoubleSpinBox* _offsetX = nullptr;
    QDoubleSpinBox* _offsetY = nullptr;
    QDoubleSpinBox* _angle = nullptr;
    QCheckBox* _mirror = nullptr;
    QCheckBox* _invert = nullptr;
    QSpinBox* _weight = nullptr;
    QCheckBox* _blackout = nullptr;
    QComboBox* _goTo = nullptr;
    QCheckBox* _measure = nullptr;
    QLabel* _measureResult = nullptr;
    QLabel* _status = nullptr;
};

// Opens the projector mode for a page of the document the viewer shows.
void openProjectorMode(const QString& path, const QString& documentId, int page, const PrintLayers& layers);

} // namespace vl

Q_DECLARE_METATYPE(vl::PrintLayers)
