/*
 * Paints one library card: a thumbnail cropped to cover the card or a placeholder icon, a dark
 * gradient, a title of up to two lines, a progress bar while a download runs, and a focus ring,
 * with an Open or a Download/Update button along the bottom. bind copies a DocumentCardModel in
 * and sets the buttons, the accessible texts and the thumbnail; a card shows another document when
 * bind is called again. The thumbnail state is a string (none, loading, image or failed) taken
 * from ThumbnailCache::request and renewed when the cache signals a change for the card's URL.
 * Both buttons share one geometry, and only the one for the model's action is shown.
 */
#include "ui/library/document_card.h"

#include "ui/components/primary_button.h"
#include "ui/components/secondary_button.h"
#include "ui/components/spinner.h"
#include "ui/library/library_icons.h"
#include "ui/library/thumbnail_cache.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <algorithm>

namespace vl {
namespace {
const QColor kPlaceholderGrey = QColor::fromRgba(0xFFE0E0E0);
const QColor kBlueGrey = QColor::fromRgba(0xFF607D8B);
constexpr int kProgressHeight = 4;
constexpr int kProgressGap = 6;

QFont titleFont() {
    QFont f(QStringLiteral("Montserrat"));
    f.setPixelSize(14);
    f.setWeight(QFont::Bold);
    return f;
}

// Lays the title out in at most two centred lines, the second cut with an ellipsis.
QStringList titleLines(const QString& text, const QFont& font, qreal width) {
    QStringList lines;
    // A width of zero or less, as before the card is sized, gives no lines.
    if (width <= 0) return lines;
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (int i = 0; i < 2; ++i) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(width);
        // The second line is cut only when text remains after it; it then takes all the text from
        // its own start, elided to the width. For example, a title that needs three lines shows
        // line one and an elided line two.
        if (i == 1 && line.textStart() + line.textLength() < text.size()) {
            lines.append(QFontMetricsF(font).elidedText(text.mid(line.textStart()), Qt::ElideRight, width));
        } else {
            // trimmed drops the space left at a word wrap.
            lines.append(text.mid(line.textStart(), line.textLength()).trimmed());
        }
    }
    layout.endLayout();
    return lines;
}
} // namespace

DocumentCard::DocumentCard(ThumbnailCache* thumbnails, QWidget* parent)
    : QWidget(parent), _thumbnails(thumbnails) {
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    // Both buttons read _model.id when pressed, so a card bound to another document reports the
    // new id.
    _open = new PrimaryButton(tr("Open"), [this] { emit actionPressed(_model.id); }, true, false, {},
                              std::nullopt, this);
    _download = new SecondaryButton(tr("Download"), [this] { emit actionPressed(_model.id); }, true, false,
                                    library_icons::icon(library_icons::paintDownload, Qt::white, 18), this);
    _open->setObjectName(QStringLiteral("openButton"));
    _download->setObjectName(QStringLiteral("downloadButton"));
    // The grid is the keyboard's stop, not every card's button (a screenful of
    // them would each take a Tab, in an order that changes as cards are recycled).
    _open->setFocusPolicy(Qt::NoFocus);
    _download->setFocusPolicy(Qt::NoFocus);
    // The thumbnail loading spinner, hidden until updateThumbnail shows it.
    _spinner = new Spinner(this, 24, kBlueGrey, 2.0);
    _spinner->hide();
    if (_thumbnails) {
        connect(_thumbnails, &ThumbnailCache::changed, this, [this](const QString& url) {
            // Changes to other URLs are ignored.
            if (url == _model.imageUrl) updateThumbnail();
        });
    }
}

BaseButton* DocumentCard::actionButton() const {
    // The cast gives both branches the common BaseButton type.
    return _model.action == DocumentCardModel::Action::Open ? static_cast<BaseButton*>(_open) : _download;
}

QString DocumentCard::thumbnailState() const { return _thumbState; }

int DocumentCard::progressPercent() const {
    // -1 means no bar: the card is not busy, the size is unknown, or the document is already on
    // this computer.
    if (!_model.busy || _model.total <= 0 || _model.action == DocumentCardModel::Action::Open) return -1;
    // For example, 3 of 8 received gives 300 / 8 = 37 with integer division; the clamp holds any
    // over-count at 100.
    return int(std::clamp<qint64>(_model.received * 100 / _model.total, 0, 100));
}

QString DocumentCard::accessibleText(const DocumentCardModel& model) {
    QString state;
    if (model.action == DocumentCardModel::Action::Open) state = tr("on this computer");
    else if (model.busy) state = tr("downloading");
    else if (model.action == DocumentCardModel::Action::Update) state = tr("update available");
    else state = tr("not downloaded");
    return model.title + QStringLiteral(", ") + state;
}

void DocumentCard::setFocusFrame(bool shown) {
    if (_focusFrame == shown) return;
    _focusFrame = shown;
    update();
}

void DocumentCard::activate() {
    BaseButton* button = actionButton();
    // Keyboard activation does what a click does, but only when the button could be clicked.
    if (button->isVisible() && button->isPressable()) button->click();
}

void DocumentCard::bind(const DocumentCardModel& model) {
    // A card whose state is none asks again even for the same URL.
    const bool imageChanged = model.imageUrl != _model.imageUrl || _thumbState == QLatin1String("none");
    _model = model;
    // The object name follows the id, for example documentCard_42.
    setObjectName(QStringLiteral("documentCard_") + model.id);
    setAccessibleName(accessibleText(model));
    setAccessibleDescription(model.action == DocumentCardModel::Action::Open ? tr("Press Enter to open")
                             : model.busy                                     ? QString()
                             : model.action == DocumentCardModel::Action::Update
                                 ? tr("Press Enter to update")
                                 : tr("Press Enter to download"));
    const bool open = model.action == DocumentCardModel::Action::Open;
    _open->setVisible(open);
    _download->setVisible(!open);
    if (!open) {
        _download->setLabel(model.action == DocumentCardModel::Action::Update ? tr("Update")
                                                                              : tr("Download"));
        // Busy: the spinner replaces the content and the button cannot be pressed.
        _download->setButtonIcon(model.busy ? QIcon() : library_icons::icon(library_icons::paintDownload, Qt::white, 18));
        // Busy reads as disabled and loading: a grey spinner on a white button.
        _download->setEnabledState(!model.busy);
        _download->setLoading(model.busy);
    }
    // The thumbnail is requested only when the URL changed or there was none, so rebinding for
    // progress does not ask the cache again.
    if (imageChanged) updateThumbnail();
    layoutChildren();
    update();
}

void DocumentCard::updateThumbnail() {
    _image = QImage();
    if (_model.imageUrl.isEmpty() || !_thumbnails) {
        _thumbState = QStringLiteral("none");
    } else {
        // request fills _image when it is ready; otherwise a later changed signal for this URL
        // calls here again.
        switch (_thumbnails->request(_model.imageUrl, &_image)) {
        case ThumbnailCache::Status::Ready: _thumbState = QStringLiteral("image"); break;
        case ThumbnailCache::Status::Loading: _thumbState = QStringLiteral("loading"); break;
        case ThumbnailCache::Status::Failed: _thumbState = QStringLiteral("failed"); break;
        }
    }
    _spinner->setVisible(_thumbState == QLatin1String("loading"));
    _spinner->move((width() - _spinner->width()) / 2, (height() - _spinner->height()) / 2);
    update();
}

void DocumentCard::resizeEvent(QResizeEvent*) { layoutChildren(); }

void DocumentCard::layoutChildren() {
    BaseButton* button = actionButton();
    const int h = button->sizeHint().height();
    // The button runs along the bottom, inset by kPadding on three sides, at the height of its own
    // size hint.
    const QRect r(kPadding, height() - kPadding - h, width() - 2 * kPadding, h);
    _open->setGeometry(r);
    // Both buttons get the same rectangle, and their visibility decides which one shows.
    _download->setGeometry(r);
    _spinner->resize(24, 24);
    // The spinner is re-centred on every resize.
    _spinner->move((width() - 24) / 2, (height() - 24) / 2);
}

void DocumentCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF bounds = rect();
    QPainterPath shape;
    shape.addRoundedRect(bounds, kRadius, kRadius);
    p.setClipPath(shape);

    // 1. Thumbnail or placeholder.
    if (_thumbState == QLatin1String("image") && !_image.isNull()) {
        // Cover: fill the card, keep the aspect ratio, crop what overflows, centred.
        const QSizeF img = _image.size();
        // Cover scaling uses the larger ratio so that both sides are filled. For example, a
        // 200×300 card and a 400×400 image give ratios 0.5 and 0.75; with scale 0.75 the source is
        // 266.7×400, cropped by 66.7 px on each side.
        const qreal scale = qMax(bounds.width() / img.width(), bounds.height() / img.height());
        const QSizeF shown = bounds.size() / scale;
        const QRectF source((img.width() - shown.width()) / 2, (img.height() - shown.height()) / 2, shown.width(),
                            shown.height());
        p.drawImage(bounds, _image, source);
    } else {
        p.fillRect(bounds, kPlaceholderGrey);
        const QRectF iconRect(bounds.center() - QPointF(20, 20), QSizeF(40, 40));
        if (_thumbState == QLatin1String("failed")) library_icons::paintBrokenImage(p, iconRect, kBlueGrey);
        else if (_thumbState == QLatin1String("none")) library_icons::paintBook(p, iconRect, kBlueGrey);
    }

    // 2. Shade so that white text at the bottom stays readable.
    QLinearGradient shade(bounds.topLeft(), bounds.bottomLeft());
    shade.setColorAt(0, QColor(0, 0, 0, 0));
    // The shade goes from clear at the top to 70 % black at the bottom.
    shade.setColorAt(1, QColor(0, 0, 0, int(0.7 * 255)));
    p.fillRect(bounds, shade);

    // 3. Title (and download progress) above the button.
    const QRect button = actionButton()->geometry();
    // The text area ends kPadding above the button.
    qreal bottom = button.top() - kPadding;
    const int percent = progressPercent();
    if (percent >= 0) {
        const QFont small = [] {
            QFont f(QStringLiteral("Montserrat"));
            f.setPixelSize(11);
            f.setWeight(QFont::DemiBold);
            return f;
        }();
        const QString label = QString::number(percent) + QStringLiteral(" %");
        const QFontMetricsF fm(small);
        // The label width is fixed to the widest text, "100 %", so the bar keeps its length as the
        // percentage grows.
        const qreal labelWidth = fm.horizontalAdvance(QStringLiteral("100 %")) + 6;
        // The bar is centred on the middle of the label's line, which ends at bottom.
        const QRectF bar(kPadding, bottom - fm.height() / 2 - kProgressHeight / 2.0,
                         bounds.width() - 2 * kPadding - labelWidth, kProgressHeight);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 255, 255, 80));
        p.drawRoundedRect(bar, 2, 2);
        p.setBrush(QColor::fromRgba(0xFF4F9651));
        // The green fill covers the same share of the bar's width as the percentage.
        p.drawRoundedRect(QRectF(bar.topLeft(), QSizeF(bar.width() * percent / 100.0, bar.height())), 2, 2);
        p.setPen(Qt::white);
        p.setFont(small);
        p.drawText(QRectF(bar.right(), bottom - fm.height(), labelWidth, fm.height()), Qt::AlignRight | Qt::AlignVCenter,
                   label);
        // The title moves up above the bar and its gap.
        bottom -= fm.height() + kProgressGap;
    }
    const QFont font = titleFont();
    const QFontMetricsF fm(font);
    const QStringList lines = titleLines(_model.title, font, bounds.width() - 2 * kPadding);
    p.setFont(font);
    p.setPen(Qt::white);
    // The title is placed upward from bottom: with one or two lines, y starts that many line
    // spacings above it.
    qreal y = bottom - lines.size() * fm.lineSpacing();
    for (const QString& line : lines) {
        p.drawText(QRectF(kPadding, y, bounds.width() - 2 * kPadding, fm.lineSpacing()), Qt::AlignHCenter | Qt::AlignTop,
                   line);
        y += fm.lineSpacing();
    }

    // 4. The keyboard's place: a green ring inside a white one, seen on a light
    // thumbnail and on the dark shade alike.
    if (_focusFrame) {
        // Clipping is turned off so the rings are drawn whole rather than cut by the card's
        // rounded clip path.
        p.setClipping(false);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(Qt::white, 2));
        // A white 2 px ring 5 px in and a green 4 px ring 2 px in meet at 4 px from the edge; each
        // radius shrinks by its inset so the corners follow the card's corners.
        p.drawRoundedRect(bounds.adjusted(5, 5, -5, -5), kRadius - 4, kRadius - 4);
        p.setPen(QPen(QColor::fromRgba(0xFF4F9651), 4));
        p.drawRoundedRect(bounds.adjusted(2, 2, -2, -2), kRadius - 1, kRadius - 1);
    }
}

} // namespace vl
