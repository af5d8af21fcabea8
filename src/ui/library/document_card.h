#pragma once
#include <QImage>
#include <QString>
#include <QWidget>

namespace vl {

class PrimaryButton;
class SecondaryButton;
class Spinner;
class ThumbnailCache;

// What one card shows, derived from the library state.
struct DocumentCardModel {
    enum class Action { Open, Download, Update };
    QString id;
    QString title; // as shown: backslashes removed, the id when empty
    QString imageUrl;
    Action action = Action::Download;
    bool busy = false; // a download runs: spinner, not pressable
    qint64 received = 0;
    qint64 total = -1; // unknown length: no progress figure, only the spinner
};

// A square card of the library grid: thumbnail (cover-scaled) or placeholder,
// a dark gradient, the title and one action button. Cards are recycled by the
// grid: bind() replaces everything shown.
class DocumentCard : public QWidget {
    Q_OBJECT
public:
    DocumentCard(ThumbnailCache* thumbnails, QWidget* parent = nullptr);

    void bind(const DocumentCardModel& model);
    const DocumentCardModel& model() const { return _model; }
    int boundIndex() const { return _index; }
    void setBoundIndex(int index) { _index = index; }

    // The keyboard is on this card: a frame shows it.
    void setFocusFrame(bool shown);
    bool hasFocusFrame() const { return _focusFrame; }
    // What Enter does: presses the action button (nothing while it is busy).
    void activate();
    // "Anna's Dress, on this computer": the title and what the card offers.
    static QString accessibleText(const DocumentCardModel& model);

    // The button currently shown (Open is a PrimaryButton, the others a SecondaryButton).
    class BaseButton* actionButton() const;
    // "none", "loading", "image", "failed": what the thumbnail layer shows (tests).
    QString thumbnailState() const;
    // Percentage shown on the card while downloading, -1 when none.
    int progressPercent() const;

    static constexpr int kRadius = 12;
    static constexpr int kPadding = 8;

Q_SIGNALS:
    void actionPressed(const QString& id);

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    void layoutChildren();
    void updateThumbnail();

    ThumbnailCache* _thumbnails;
    DocumentCardModel _model;
    int _index = -1;
    bool _focusFrame = false;
    PrimaryButton* _open;
    SecondaryButton* _download;
    Spinner* _spinner;
    QImage _image;
    QString _thumbState = QStringLiteral("none");
};

} // namespace vl
