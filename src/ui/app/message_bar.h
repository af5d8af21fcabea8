#pragma once
#include <QPointer>
#include <QStringList>
#include <QWidget>

class QLabel;
class QTimer;

namespace vl {

// Transient message at the bottom of the window. A new message replaces the one shown.
class MessageBar : public QWidget {
    Q_OBJECT
public:
    // Every message shown in this process, oldest first (for tests).
    static const QStringList& history();
    static void clearHistory();
    // The bar of the window that `context` belongs to (created on first use).
    static MessageBar* forWindow(QWidget* context);

    void showText(const QString& text, int durationMs);
    QString text() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit MessageBar(QWidget* window);
    void place();

    QLabel* _label;
    QTimer* _timer;
};

void showMessage(QWidget* context, const QString& text, int durationMs = 4000);

} // namespace vl
