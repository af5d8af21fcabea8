/*
 * Holds the factories and helpers shared by the print screens. They cover text styles, two painted
 * icons, the divider, drop-downs and number fields, the side panel with its header and card, and
 * the options scroll area. makeOptionsCard hands back the column that addItem fills, and addItem
 * ties a label to the control placed under it. makeCardScrollArea wraps such content.
 * savePdfChooser returns a replaceable function that asks for a path to save to.
 */
#include "ui/components/print/print_screen_parts.h"

#include "core/printing/paper_sizes.h"
#include "core/utils/path_utils.h"

#include <QFileDialog>
#include "ui/components/app_styles.h"
#include "ui/components/app_text.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QCoreApplication>

namespace vl {

TextStyle styled(const QColor& color, int weight) {
    TextStyle style;
    style.color = color;
    // A weight of zero or below leaves the style's own weight unset.
    if (weight > 0) style.weight = weight;
    return style;
}

QIcon printIcon() {
    // Drawn at 40x40 pixels and left to QIcon to scale to the button's icon size.
    QPixmap pm(40, 40);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    // Paper tray on top, body with an output slot, sheet coming out below.
    p.drawRect(QRectF(11, 5, 18, 8));
    QPainterPath body;
    body.addRoundedRect(QRectF(4, 14, 32, 15), 3, 3);
    QPainterPath slot;
    slot.addRect(QRectF(10, 22, 20, 12));
    // Subtracting the slot cuts an opening into the body. The sheet drawn next sits inside that
    // opening with a transparent 2-pixel gap on its sides and top, and reaches below the body.
    p.drawPath(body.subtracted(slot));
    p.drawRect(QRectF(12, 24, 16, 11));
    p.end();
    return QIcon(pm);
}

QIcon closeIcon() {
    QPixmap pm(40, 40);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // The cross is drawn in the primary colour with round caps, unlike the black print icon.
    p.setPen(QPen(AppStyles::primaryColor(), 4, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(11, 11), QPointF(29, 29));
    p.drawLine(QPointF(29, 11), QPointF(11, 29));
    p.end();
    return QIcon(pm);
}

QFrame* makeDivider(int thickness) {
    auto* line = new QFrame;
    // thickness is the frame's fixed height; the style sheet paints it in the primary colour with
    // no border.
    line->setFixedHeight(thickness);
    line->setStyleSheet(
        QStringLiteral("background: %1; border: none;").arg(AppStyles::css(AppStyles::primaryColor())));
    return line;
}

namespace {

// The side panel scrolls under the mouse wheel. A drop-down the pointer only
// passes over while the customer scrolls must not change its choice (a printer
// switched that way goes unnoticed until the sheet comes out elsewhere), so
// the wheel changes a drop-down only once it has the focus; otherwise the
// wheel scrolls the panel.
class PanelDropdown : public QComboBox {
protected:
    void wheelEvent(QWheelEvent* event) override {
        // An ignored wheel event propagates to the parent, so the surrounding scroll area scrolls
        // instead.
        if (!hasFocus()) {
            event->ignore();
            return;
        }
        QComboBox::wheelEvent(event);
    }
};

} // namespace

QComboBox* makeDropdown(const QString& objectName) {
    auto* box = new PanelDropdown;
    box->setFocusPolicy(Qt::StrongFocus); // a wheel turn does not give it the focus either
    box->setObjectName(objectName);
    box->setFont(AppStyles::bodyText().font());
    // On focus the border grows by a pixel and the padding shrinks by one, keeping the text in
    // place.
    box->setStyleSheet(
        AppStyles::dropdownBoxCss() +
        QStringLiteral("QComboBox { padding: 2px 8px; min-height: 28px; color: rgba(0,0,0,221); }"
                       "QComboBox:focus { border-width: 2px; padding: 1px 7px; }"));
    box->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return box;
}

QComboBox* makePaperDropdown() {
    QComboBox* box = makeDropdown(QStringLiteral("paperDropdown"));
    // Items follow the order of paperSizes(), and their names are what showChoices matches with
    // setCurrentText.
    for (const PaperSize& paper : paperSizes()) box->addItem(paper.name);
    return box;
}

QLineEdit* makeNumberField(const QString& objectName) {
    auto* field = new QLineEdit;
    field->setObjectName(objectName);
    field->setStyleSheet(AppStyles::inputBorderCss() + QStringLiteral("QLineEdit { padding: 6px 8px; }"));
    // The input hint only suggests a numeric keyboard and does not restrict the text, so the value
    // still has to be parsed.
    field->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    return field;
}

PrintSidePanel::PrintSidePanel(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("printSidePanel"));
    // The panel width comes from kPrintSidePanelWidth and the card width from kPrintCardWidth.
    setFixedWidth(kPrintSidePanelWidth);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* header = new QWidget;
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(12, 8, 12, 8);
    auto* logo = new QLabel;
    logo->setObjectName(QStringLiteral("printLogo"));
    // Scaled once per process: the logo is large and both screens show it.
    static const QPixmap logoImage = QPixmap(QStringLiteral(":/assets/images/vellmora-logo-small.png"))
                                         .scaledToHeight(40, Qt::SmoothTransformation);
    // A missing resource leaves the label empty but still 40 pixels high, so the header keeps its
    // height.
    if (!logoImage.isNull()) logo->setPixmap(logoImage);
    logo->setFixedHeight(40);
    logo->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Stretch 1 gives the logo the spare width and pushes the close button to the right edge.
    headerRow->addWidget(logo, 1);
    _close = new QToolButton;
    _close->setObjectName(QStringLiteral("closeButton"));
    _close->setIcon(closeIcon());
    _close->setIconSize(QSize(22, 22));
    _close->setAutoRaise(true);
    _close->setCursor(Qt::PointingHandCursor);
    _close->setToolTip(tr("Close"));
    // Clicking only emits closeRequested; the panel does not hide or close itself.
    connect(_close, &QToolButton::clicked, this, &PrintSidePanel::closeRequested);
    _close->setAccessibleName(tr("Close"));
    // The transparent border takes the same space as the focus border, so the button does not move
    // when it gains focus.
    _close->setStyleSheet(QStringLiteral("QToolButton { border: 2px solid transparent; border-radius: 6px; }"
                                         "QToolButton:focus { border-color: %1; }")
                              .arg(AppStyles::css(AppStyles::primaryColor())));
    headerRow->addWidget(_close);
    layout->addWidget(header);

    auto* cardHolder = new QWidget;
    auto* holderLayout = new QVBoxLayout(cardHolder);
    holderLayout->setContentsMargins(12, 12, 12, 12);
    _card = new QFrame;
    _card->setObjectName(QStringLiteral("printCard"));
    _card->setFixedWidth(kPrintCardWidth);
    _card->setStyleSheet(QStringLiteral("QFrame#printCard { background: white; border-radius: 8px; }"));
    // Zero margins and spacing leave all padding to whatever is put into the card.
    _cardLayout = new QVBoxLayout(_card);
    _cardLayout->setContentsMargins(0, 0, 0, 0);
    _cardLayout->setSpacing(0);
    holderLayout->addWidget(_card);
    // Stretch 1 lets the card holder take all the height left under the header.
    layout->addWidget(cardHolder, 1);
}

QScrollArea* makeCardScrollArea(QWidget* content) {
    auto* area = new QScrollArea;
    area->setObjectName(QStringLiteral("printOptionsScroll"));
    area->setFocusPolicy(Qt::NoFocus); // Tab goes to the options; the area follows the focus
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    area->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    // An existing name is kept, because the style sheet below selects by it; unnamed content
    // becomes printOptions.
    content->setObjectName(content->objectName().isEmpty() ? QStringLiteral("printOptions")
                                                           : content->objectName());
    content->setAutoFillBackground(false);
    // The ID selector gives the white background to the content widget alone, not to its children.
    content->setStyleSheet(QStringLiteral("#%1 { background: white; }").arg(content->objectName()));
    area->setWidget(content);
    return area;
}

QWidget* makeOptionsCard(QVBoxLayout*& column) {
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("printOptions"));
    column = new QVBoxLayout(content);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(6);
    // AlignTop keeps the rows at the top when the column is taller than they need.
    column->setAlignment(Qt::AlignTop);
    return content;
}

void addItem(QVBoxLayout* column, QWidget* widget, int gapBefore) {
    // A text right above a control is its label: screen readers name the control by it.
    auto* label = column->count() > 0 ? qobject_cast<QLabel*>(column->itemAt(column->count() - 1)->widget()) : nullptr;
    if (label && !label->buddy() && (widget->focusPolicy() & Qt::TabFocus) && !qobject_cast<QLabel*>(widget) &&
        !qobject_cast<QAbstractButton*>(widget)) // a button or check box says its own text
        label->setBuddy(widget);
    // The buddy check runs before the spacing is added, because a spacer as the last item would
    // hide the label from the next call.
    if (gapBefore > 0) column->addSpacing(gapBefore);
    column->addWidget(widget);
}

QLabel* makeLayersLine(const PrintLayers& layers) {
    const QString text = layers.summaryLine();
    // An empty summary returns null, which addItem cannot take.
    if (text.isEmpty()) return nullptr;
    QLabel* label = AppText::body(text);
    label->setObjectName(QStringLiteral("layersLine"));
    label->setWordWrap(true);
    return label;
}

SavePdfChooser& savePdfChooser() {
    // A static std::function returned by non-const reference, so it can be replaced by another
    // chooser; the default opens a save dialog.
    static SavePdfChooser chooser = [](QWidget* parent, std::function<void(QString)> chosen) {
        // Window-modal and opened, never exec(): no nested event loop under a coroutine.
        auto* dialog = new QFileDialog(parent, QCoreApplication::translate("vl::PrintSidePanel", "Save as PDF"), getAppDocumentsDirectory(),
                                       QCoreApplication::translate("vl::PrintSidePanel", "PDF documents (*.pdf)"));
        dialog->setAcceptMode(QFileDialog::AcceptSave);
        dialog->setDefaultSuffix(QStringLiteral("pdf"));
        // WA_DeleteOnClose frees the dialog once it closes, since nothing else keeps a pointer to
        // it.
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        // With parent as the context object, the callback is dropped if the parent goes first. A
        // cancelled dialog emits no fileSelected, so chosen is not called.
        QObject::connect(dialog, &QFileDialog::fileSelected, parent,
                         [chosen](const QString& path) { chosen(path); });
        dialog->open();
    };
    return chooser;
}

} // namespace vl
