#pragma once
// Pieces shared by the print screens: the 324-pixel side panel with its
// logo row, close button and white card, the drop-downs, fields and dividers.

#include "core/pdf/print_layers.h"

#include <QColor>
#include <QIcon>
#include <QList>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class QComboBox;
class QLabel;
class QFrame;
class QLineEdit;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace vl {

struct TextStyle;
// A text style with only a colour and optionally a weight set.
TextStyle styled(const QColor& color, int weight = 0);

inline constexpr int kPrintSidePanelWidth = 324;
inline constexpr int kPrintCardWidth = 300;

// Printer icon for the "Print" buttons and a close icon, drawn in code.
QIcon printIcon();
QIcon closeIcon();

// The side panel's options card: a white widget named "printOptions" with its
// column (16 px margins, 6 px between items, items at the top).
QWidget* makeOptionsCard(QVBoxLayout*& column);
// Adds `widget` to an options column, after `gapBefore` pixels of space.
void addItem(QVBoxLayout* column, QWidget* widget, int gapBefore = 0);

// A horizontal line of the given thickness in the navy primary colour.
QFrame* makeDivider(int thickness = 2);
// A drop-down spanning the card, framed like the shared drop-down box, with
// its items in the body text style.
QComboBox* makeDropdown(const QString& objectName);
// The "paperDropdown", listing the paper table by name.
QComboBox* makePaperDropdown();
// A compact one-line field with the shared input border and the numeric hint.
QLineEdit* makeNumberField(const QString& objectName);

// The right-hand panel of a print screen: logo row with the close button at
// the top, and a white card below it filling the remaining height.
class PrintSidePanel : public QWidget {
    Q_OBJECT
public:
    explicit PrintSidePanel(QWidget* parent = nullptr);
    QToolButton* closeButton() const { return _close; }
    // The card's frame; screens put their scroll area and fixed parts in it.
    QFrame* card() const { return _card; }
    QVBoxLayout* cardLayout() const { return _cardLayout; }

Q_SIGNALS:
    void closeRequested();

private:
    QToolButton* _close;
    QFrame* _card;
    QVBoxLayout* _cardLayout;
};

// "Layers: M, Cutting lines": the layers the sheets will show, as chosen in
// the viewer; null when the document has no (readable) layers.
QLabel* makeLayersLine(const PrintLayers& layers);

// Asks where to save a PDF; calls `chosen` with the path, or never when
// cancelled. A window-modal file dialog by default; tests replace it.
using SavePdfChooser = std::function<void(QWidget* parent, std::function<void(QString)> chosen)>;
SavePdfChooser& savePdfChooser();

// A vertical scroll area whose scrollbar is always shown, holding `content`.
QScrollArea* makeCardScrollArea(QWidget* content);

} // namespace vl
