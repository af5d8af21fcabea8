#pragma once
// The viewer's "Layers" section and the copy that shows the chosen layers.
//
// LayerPanel lists the document's layers as check boxes in display order,
// indented by depth, with "All" / "None"; it only reports clicks, the screen
// decides the choice (locked layers, radio groups) and shows it back.
// LayerViewCopier writes a copy of the document showing the chosen layers on a
// worker and opens it in the page view in place of the document, one copy at a
// time: choices made meanwhile are folded into the next copy.

#include "core/pdf/pdf_layers.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <QWidget>

class QCheckBox;
class QLabel;

namespace vl {

class PdfPageView;

class LayerPanel : public QWidget {
    Q_OBJECT
public:
    explicit LayerPanel(QWidget* parent = nullptr);

    // Fills the list (or, for unreadable layers, says they cannot be read) and shows the section.
    void setLayers(const DocumentLayers& layers, const LayerChoice& choice);
    // Ticks the boxes as `choice` says, without reporting clicks.
    void showChoice(const LayerChoice& choice);

Q_SIGNALS:
    void layerClicked(int group, bool shown);
    void allRequested();
    void noneRequested();

private:
    QLabel* _message = nullptr;
    QWidget* _rows = nullptr;
    QWidget* _buttons = nullptr;
    QWidget* _list = nullptr;
    QList<QCheckBox*> _checks; // per group
};

class LayerViewCopier : public QObject {
    Q_OBJECT
public:
    explicit LayerViewCopier(PdfPageView* view, QObject* parent = nullptr);
    // The copy shown last is a working file of the screen: it goes with it.
    ~LayerViewCopier() override;

    // Shows `source` with `choice` in the view (a copy written on a worker).
    void apply(const QString& source, const LayerChoice& choice);
    // True while a copy is being made or opened.
    bool isRunning() const { return _running; }

Q_SIGNALS:
    // The view shows the latest choice (or making its copy failed).
    void applied();
    // A copy could not be written.
    void failed();

private:
    QCoro::Task<> _run();

    PdfPageView* _view;
    QString _source;
    LayerChoice _choice;
    bool _running = false;
    bool _pending = false;
    int _serial = 0;
    QString _shownCopy;
};

} // namespace vl
