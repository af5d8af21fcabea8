/*
 * Horizontal bar with a title label followed by a stretch. Leading widgets are inserted before the
 * title in call order, and actions are appended after the stretch, so they sit at the right.
 */
#include "ui/components/header_bar.h"
#include "ui/components/app_styles.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QStyle>
#include <QToolButton>

namespace vl {

HeaderBar::HeaderBar(const QString& title, QWidget* parent)
    : QWidget(parent), _layout(new QHBoxLayout(this)), _title(new QLabel(title, this)) {
    setObjectName(QStringLiteral("headerBar"));
    _layout->setContentsMargins(16, 8, 16, 8);
    _layout->setSpacing(12);
    TextStyle s;
    s.family = QStringLiteral("Montserrat");
    s.size = 20;
    s.weight = 700;
    s.color = AppStyles::primaryColor();
    // font() carries no colour, so the navy is applied through the style sheet below.
    _title->setFont(s.font());
    _title->setStyleSheet(QStringLiteral("color: %1;").arg(AppStyles::css(AppStyles::primaryColor())));
    _title->setObjectName(QStringLiteral("headerTitle"));
    _layout->addWidget(_title);
    _layout->addStretch();
    setMinimumHeight(56);
}

QToolButton* HeaderBar::addBackButton() {
    auto* back = new QToolButton(this);
    back->setObjectName(QStringLiteral("backButton"));
    back->setText(QStringLiteral("←"));
    back->setToolTip(tr("Back"));
    back->setCursor(Qt::PointingHandCursor);
    back->setStyleSheet(QStringLiteral("QToolButton { border: none; font-size: 22px; color: %1; padding: 4px 8px; }"
                                       "QToolButton:hover { background: rgba(29,42,97,20); border-radius: 18px; }")
                            .arg(AppStyles::css(AppStyles::primaryColor())));
    // This is a signal-to-signal connection: a click re-emits backRequested.
    connect(back, &QToolButton::clicked, this, &HeaderBar::backRequested);
    // _leadingIndex grows with each insert. A back button and then a logo land at 0 and 1, and the
    // title moves to 2.
    _layout->insertWidget(_leadingIndex++, back);
    return back;
}

void HeaderBar::setLeading(QWidget* widget) { _layout->insertWidget(_leadingIndex++, widget); }

void HeaderBar::addAction(QWidget* widget) { _layout->addWidget(widget); }

} // namespace vl
