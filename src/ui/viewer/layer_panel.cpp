/*
 * Shows a document's layers as indented check boxes, and writes copies of the document that show a
 * chosen set of layers. LayerPanel only emits clicks and All/None requests; the caller works out
 * the resulting choice and hands it back through showChoice. LayerViewCopier's apply stores the
 * latest source and choice and starts the _run coroutine. _run writes a numbered copy on a worker,
 * opens it in the view and deletes the copy it replaces. While a copy is being made, further apply
 * calls only mark it as pending, and the same run then loops once more with the newest values.
 */
#include "ui/viewer/layer_panel.h"

#include "core/common/app_exception.h"
#include "core/common/console.h"
#include "core/common/run_off_thread.h"
#include "core/utils/path_utils.h"
#include "ui/components/accessible_control.h"
#include "ui/components/app_styles.h"
#include "ui/components/page_view/pdf_page_view.h"
#include "ui/components/panel_parts.h"

#include <QCheckBox>
#include <QFile>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>

namespace vl {

// The section stays hidden until setLayers fills it.
LayerPanel::LayerPanel(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("layersSection"));
    auto* layers = new QVBoxLayout(this);
    layers->setContentsMargins(0, 0, 0, 8);
    layers->setSpacing(0);
    layers->addWidget(panelDivider(this));
    auto* head = new QHBoxLayout;
    head->setContentsMargins(12, 12, 8, 4);
    head->addWidget(panelHeading(tr("LAYERS"), this));
    head->addStretch(1);
    _buttons = new QWidget(this);
    auto* shortcuts = new QHBoxLayout(_buttons);
    shortcuts->setContentsMargins(0, 0, 0, 0);
    shortcuts->setSpacing(2);
    // One loop builds both buttons. "All" emits allRequested and "None" emits noneRequested;
    // setLayers later looks up "layersNone" by name.
    for (const auto& [text, all] : {std::pair{tr("All"), true}, std::pair{tr("None"), false}}) {
        auto* button = new QPushButton(text, _buttons);
        button->setObjectName(all ? QStringLiteral("layersAll") : QStringLiteral("layersNone"));
        button->setFont(panelFont(12, QFont::DemiBold));
        button->setFlat(true);
        button->setCursor(Qt::PointingHandCursor);
        button->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: none; padding: 2px 6px; }"
                                             "QPushButton:hover { background: rgba(0,0,0,18); border-radius: 4px; }")
                                  .arg(AppStyles::css(AppStyles::primaryColor())));
        connect(button, &QPushButton::clicked, this, all ? &LayerPanel::allRequested : &LayerPanel::noneRequested);
        button->setAccessibleDescription(all ? tr("Show every layer") : tr("Hide every layer"));
        // The 1 px focus border is offset by 1 px less padding on each side, so the button does
        // not shift when focused.
        button->setStyleSheet(button->styleSheet() + QStringLiteral("QPushButton:focus { border: 1px solid %1; padding: 1px 5px; }")
                                                         .arg(AppStyles::css(AppStyles::primaryColor())));
        shortcuts->addWidget(button);
    }
    head->addWidget(_buttons);
    layers->addLayout(head);
    // The message is shown only when the layers cannot be read.
    _message = new QLabel(QString::fromLatin1(kLayersUnreadableText), this);
    _message->setObjectName(QStringLiteral("layersMessage"));
    _message->setWordWrap(true);
    _message->setFont(panelFont(12));
    _message->setContentsMargins(12, 4, 12, 4);
    _message->hide();
    layers->addWidget(_message);
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("layerList"));
    scroll->setFocusPolicy(Qt::NoFocus); // Tab goes to the layers; the list follows the focus
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _rows = new QWidget;
    _rows->setObjectName(QStringLiteral("layerRows"));
    _rows->setStyleSheet(QStringLiteral("#layerRows { background: white; }"));
    auto* rowsLayout = new QVBoxLayout(_rows);
    rowsLayout->setContentsMargins(0, 0, 0, 0);
    rowsLayout->setSpacing(0);
    rowsLayout->setAlignment(Qt::AlignTop);
    scroll->setWidget(_rows);
    layers->addWidget(scroll);
    _list = scroll;
    hide();
}

// Earlier rows are deleted first, so the panel can be filled again. _checks gets one null slot per
// group, and only groups that have a row get a box.
void LayerPanel::setLayers(const DocumentLayers& layers, const LayerChoice& choice) {
    QLayout* rows = _rows->layout();
    while (QLayoutItem* item = rows->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    _checks = QList<QCheckBox*>(layers.groups.size(), nullptr);
    const bool readable = layers.isReadable();
    // For unreadable layers the message shows, the buttons and list hide, and the section itself
    // is still shown.
    _message->setVisible(!readable);
    _buttons->setVisible(readable);
    _list->setVisible(readable);
    show();
    if (!readable) return;
    // Each group in a radio set maps to the names of the other groups in that set. For example,
    // the set {1, 3, 4} gives group 1 the names of 3 and 4. A group in two sets collects names
    // from both.
    QHash<int, QStringList> radioPeers;
    for (const QList<int>& set : layers.radioGroups)
        for (int g : set)
            for (int other : set)
                if (other != g) radioPeers[g].append(layers.groups[other].name);
    // The list height is estimated as 8 px, plus 24 per heading and 26 per box, capped at 200. For
    // example, 3 boxes and 1 heading give 110 px; 8 boxes give 216, so the list is 200 px and
    // scrolls.
    int height = 8;
    for (const LayerRow& row : layers.rows) {
        // Depth is capped at 6: depth 0 gives 12 px, depth 2 gives 48, and depth 9 gives 120, the
        // same as depth 6.
        const int indent = 12 + 18 * std::min(row.depth, 6);
        // A negative group marks a heading row with no box.
        if (row.group < 0) {
            auto* label = new QLabel(row.label, _rows);
            label->setFont(panelFont(12, QFont::DemiBold));
            label->setContentsMargins(indent, 4, 8, 2);
            rows->addWidget(label);
            height += 24;
            continue;
        }
        const LayerGroup& group = layers.groups[row.group];
        const QString name = group.name.isEmpty() ? tr("(unnamed)") : group.name;
        auto* check = new QCheckBox(group.locked ? name + tr(" (locked)") : name, _rows);
        check->setObjectName(QStringLiteral("layerCheck"));
        check->setFont(panelFont(13));
        check->setStyleSheet(QStringLiteral("QCheckBox { margin-left: %1px; padding: 3px 0; }").arg(indent));
        // Locked layers cannot be clicked; the tooltip says why.
        check->setEnabled(!group.locked);
        if (group.locked) check->setToolTip(tr("This layer is locked by the document"));
        else if (radioPeers.contains(row.group))
            check->setToolTip(tr("Shown alone: turns off %1").arg(radioPeers[row.group].join(u", ")));
        const int index = row.group;
        // clicked fires only for user clicks. It sends the group index and new state, and the
        // panel keeps no choice of its own.
        connect(check, &QCheckBox::clicked, this, [this, index](bool on) { emit layerClicked(index, on); });
        rows->addWidget(check);
        _checks[row.group] = check;
        height += 26;
    }
    _list->setFixedHeight(std::min(height, 200));
    QList<QWidget*> checks;
    for (QCheckBox* check : std::as_const(_checks))
        if (check) checks << check;
    placeInTabOrder(_buttons->findChild<QWidget*>(QStringLiteral("layersNone")), checks); // before the bookmarks
    showChoice(choice);
}

void LayerPanel::showChoice(const LayerChoice& choice) {
    for (int g = 0; g < _checks.size(); ++g) {
        QCheckBox* check = _checks[g];
        if (!check) continue;
        // Signals from the box are blocked while it is ticked from the choice.
        const QSignalBlocker block(check);
        check->setChecked(choice.value(g));
    }
}

LayerViewCopier::LayerViewCopier(PdfPageView* view, QObject* parent) : QObject(parent), _view(view) {}

// Earlier copies are deleted as each new one replaces them, so only the last one is left here.
LayerViewCopier::~LayerViewCopier() {
    if (!_shownCopy.isEmpty()) QFile::remove(_shownCopy);
}

void LayerViewCopier::apply(const QString& source, const LayerChoice& choice) {
    _source = source;
    _choice = choice;
    // The returned task is not awaited. If a run is already going, it picks up the stored source
    // and choice on its next pass.
    _run();
}

QCoro::Task<> LayerViewCopier::_run() {
    // One copy at a time; choices meanwhile are folded into the next one.
    if (_running) {
        _pending = true;
        co_return;
    }
    // The QPointer tells whether the copier was deleted while the write was awaited.
    QPointer<LayerViewCopier> self(this);
    _running = true;
    do {
        _pending = false;
        // Working from copies means apply calls made during the await do not change this pass.
        const QString source = _source;
        const LayerChoice choice = _choice;
        const QString out =
            buildFilePath(getAppDocumentsDirectory(), QStringLiteral("layers_view_%1.pdf").arg(++_serial));
        bool written = true;
        try {
            auto work = [source, choice, out] { writeLayerViewCopy(source, choice, out); };
            co_await runOffThread(work);
        } catch (const std::exception& e) {
            // Any std::exception rethrown by the await is logged and counted as a failure.
            written = false;
            consoleLine(QStringLiteral("Layers not applied: ") + failureText(e));
        }
        if (!self) {
            // The copier is gone, so only the new file is removed, and no member is touched.
            QFile::remove(out);
            co_return;
        }
        if (!written) {
            emit failed();
            // continue goes to the loop test, so a choice made during the failed write is still
            // tried.
            continue;
        }
        // The view shows the copy in place of the document, at the same page and zoom.
        _view->open(out);
        // The old copy is deleted only after the view has opened the new one.
        if (!_shownCopy.isEmpty()) QFile::remove(_shownCopy);
        _shownCopy = out;
    } while (_pending);
    _running = false;
    // This is emitted once per run, after the last folded pass. For example, three apply calls
    // during one write give two passes and one applied.
    emit applied();
}

} // namespace vl
