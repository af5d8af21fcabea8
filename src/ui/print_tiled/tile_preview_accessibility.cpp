/*
 * Exposes the tile preview to screen readers. A factory, installed once per process, makes a
 * grouping interface for each TilePreviewView, and that interface hands out one check-box
 * interface per sheet, made on first request and cached by id. A sheet interface holds only the
 * view and an index and reads its sheet anew on each query, so after a relayout only the ids past
 * the new count need to go. tileSheetsChanged trims them and announces a reorder plus state and
 * name changes for every sheet; tileSheetFocused reports the current sheet. Both do nothing while
 * no accessibility client is active.
 */
#include "ui/print_tiled/tile_preview_accessibility.h"

#include "ui/print_tiled/tile_preview_view.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QCoreApplication>
#include <QPointer>

#include <vector>

namespace vl {
namespace {

class SheetAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    SheetAccessible(TilePreviewView* view, int index) : _view(view), _index(index) {}

    // Valid while the view lives and the index is within its current sheets; a grid that shrank
    // leaves higher indexes invalid until keepSheets deletes them.
    bool isValid() const override { return _view && _index < int(_view->sheets().sheets.size()); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return _view ? _view->window()->windowHandle() : nullptr; }
    // The parent is the preview's own interface, which previewFactory makes.
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(_view.data()); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* focusChild() const override { return nullptr; }
    QAccessible::Role role() const override { return QAccessible::CheckBox; }
    void setText(QAccessible::Text, const QString&) override {}

    // Only the name is given, e.g. "B3, on"; other texts, and invalid sheets, give an empty
    // string.
    QString text(QAccessible::Text t) const override {
        if (!isValid() || t != QAccessible::Name) return {};
        const TileSheet& s = sheet();
        return s.enabled ? QCoreApplication::translate("vl::TilePreviewView", "%1, on").arg(s.label)
                         : QCoreApplication::translate("vl::TilePreviewView", "%1, off").arg(s.label);
    }
    QRect rect() const override {
        if (!isValid()) return {};
        // The sheet's region in page points goes to view pixels, then to global screen
        // coordinates.
        const QRect local = _view->toWidget(sheet().region).toAlignedRect();
        return QRect(_view->mapToGlobal(local.topLeft()), local.size());
    }
    QAccessible::State state() const override {
        QAccessible::State s;
        if (!isValid()) {
            s.invalid = true;
            return s;
        }
        s.checkable = true;
        s.checked = sheet().enabled;
        s.focusable = true;
        // Focused only while the view holds the keyboard focus and this sheet is its current one.
        s.focused = _view->hasFocus() && _view->currentSheet() == _index;
        s.invisible = !_view->isVisible();
        return s;
    }
    void* interface_cast(QAccessible::InterfaceType type) override {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
    }
    QStringList actionNames() const override { return {toggleAction()}; }
    // Goes through switchSheet, the same path as Space, so the sheet also becomes current and
    // sheetClicked is emitted.
    void doAction(const QString& name) override {
        if (name == toggleAction() && isValid()) _view->switchSheet(_index);
    }
    QStringList keyBindingsForAction(const QString&) const override { return {QStringLiteral("Space")}; }

private:
    // No bounds check here: every caller checks isValid first.
    const TileSheet& sheet() const { return _view->sheets().sheets[size_t(_index)]; }

    QPointer<TilePreviewView> _view;
    int _index;
};

class PreviewAccessible : public QAccessibleWidget {
public:
    explicit PreviewAccessible(TilePreviewView* view) : QAccessibleWidget(view, QAccessible::Grouping) {}
    // The registered sheet interfaces are deleted with the preview's, so none outlive it.
    ~PreviewAccessible() override { keepSheets(0); }

    TilePreviewView* view() const { return static_cast<TilePreviewView*>(widget()); }

    int childCount() const override { return int(view()->sheets().sheets.size()); }
    QAccessibleInterface* child(int index) const override {
        if (index < 0 || index >= childCount()) return nullptr;
        // The cache grows on demand; an id of 0 marks an index whose interface is not made yet.
        if (size_t(index) >= _ids.size()) _ids.resize(size_t(index) + 1, 0);
        QAccessible::Id& id = _ids[size_t(index)];
        // The cache owns the sheets' interfaces; they are made once and looked up after.
        if (!id) id = QAccessible::registerAccessibleInterface(new SheetAccessible(view(), index));
        return QAccessible::accessibleInterface(id);
    }
    // Only interfaces already made are searched, in a linear pass over the cache.
    int indexOfChild(const QAccessibleInterface* child) const override {
        for (size_t i = 0; i < _ids.size(); ++i)
            if (_ids[i] && QAccessible::accessibleInterface(_ids[i]) == child) return int(i);
        return -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        // Searched from the last sheet back, so in an overlap the later sheet wins, as with a
        // mouse click in the view; x and y are screen coordinates, like the sheets' rect().
        for (int i = childCount() - 1; i >= 0; --i)
            if (QAccessibleInterface* c = child(i); c && c->rect().contains(x, y)) return c;
        return nullptr;
    }
    QAccessibleInterface* focusChild() const override {
        if (!view()->hasFocus() || view()->currentSheet() < 0) return nullptr;
        return child(view()->currentSheet());
    }

    // Fewer sheets: the interfaces past `count` go (the others read their sheet as it is now).
    void keepSheets(int count) {
        // Removed from the back; ids below `count` stay and read whatever sheet now has their
        // index.
        while (int(_ids.size()) > count) {
            if (_ids.back()) QAccessible::deleteAccessibleInterface(_ids.back());
            _ids.pop_back();
        }
    }

private:
    // Mutable because the const child() fills it.
    mutable std::vector<QAccessible::Id> _ids;
};

QAccessibleInterface* previewFactory(const QString& className, QObject* object) {
    // Matched by the view's qualified class name; qobject_cast guards the cast.
    if (className == QLatin1String("vl::TilePreviewView"))
        if (auto* view = qobject_cast<TilePreviewView*>(object)) return new PreviewAccessible(view);
    return nullptr;
}

PreviewAccessible* accessibleOf(TilePreviewView* view) {
    // With no client active this returns null, so the notifiers send nothing and no interface gets
    // made.
    if (!QAccessible::isActive()) return nullptr;
    // The static_cast holds because previewFactory makes a PreviewAccessible for this class.
    return static_cast<PreviewAccessible*>(QAccessible::queryAccessibleInterface(view));
}

} // namespace

void installTilePreviewAccessibility() {
    // A function-local static is initialised once, so the factory is installed a single time
    // however many views are built.
    static const bool installed = [] {
        QAccessible::installFactory(previewFactory);
        return true;
    }();
    (void)installed;
}

void tileSheetsChanged(TilePreviewView* view) {
    PreviewAccessible* preview = accessibleOf(view);
    if (!preview) return;
    const int count = int(view->sheets().sheets.size());
    // Stale interfaces are trimmed before any event goes out, so none points past the new sheets.
    preview->keepSheets(count);
    QAccessibleEvent reorder(view, QAccessible::ObjectReorder);
    QAccessible::updateAccessibility(&reorder);
    // A sheet switched on or off is announced by its new name and state.
    QAccessible::State checked;
    // The event names only "checked" as the changed state; clients read the actual state from the
    // interface.
    checked.checked = true;
    // Every sheet is announced, since any of them may have a new label or state.
    for (int i = 0; i < count; ++i) {
        QAccessibleStateChangeEvent state(view, checked);
        state.setChild(i);
        QAccessible::updateAccessibility(&state);
        QAccessibleEvent name(view, QAccessible::NameChanged);
        name.setChild(i);
        QAccessible::updateAccessibility(&name);
    }
}

void tileSheetFocused(TilePreviewView* view) {
    // Sent only while the view has focus, a sheet is current and a client listens.
    if (!view->hasFocus() || view->currentSheet() < 0 || !accessibleOf(view)) return;
    QAccessibleEvent event(view, QAccessible::Focus);
    event.setChild(view->currentSheet());
    QAccessible::updateAccessibility(&event);
}

} // namespace vl
