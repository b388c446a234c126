/*
 * Draws one line of text at the largest size that fits the label, and elides it when even the
 * least size is too wide. shownFont makes that choice from the present contents width; elided and
 * paintEvent ask it afresh, so no cached result has to be renewed on a resize.
 */
#include "forms/ElidedLabel.h"

#include <QPainter>
#include <QStyle>

namespace karvo::forms {

ElidedLabel::ElidedLabel(QWidget *parent) : QLabel(parent)
{
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
}

QSize ElidedLabel::minimumSizeHint() const
{
    return {fontMetrics().horizontalAdvance(QStringLiteral("…")), QLabel::minimumSizeHint().height()};
}

QFont ElidedLabel::shownFont() const
{
    QFont f = font();
    const int width = contentsRect().width();
    // A font set in points reports a pixel size of -1, so its text is never shrunk, only cut.
    if (QFontMetrics(f).horizontalAdvance(text()) <= width || m_leastPixelSize <= 0 || f.pixelSize() <= 0)
        return f;
    for (int px = f.pixelSize() - 1; px >= m_leastPixelSize; --px) {
        f.setPixelSize(px);
        if (QFontMetrics(f).horizontalAdvance(text()) <= width)
            return f;
    }
    // The minimum keeps a least size above the label's own from enlarging the text: with a 12
    // pixel font and a least size of 16, it stays at 12.
    f.setPixelSize(std::min(font().pixelSize(), m_leastPixelSize));
    return f;
}

bool ElidedLabel::elided() const
{
    return QFontMetrics(shownFont()).horizontalAdvance(text()) > contentsRect().width();
}

void ElidedLabel::paintEvent(QPaintEvent *event)
{
    const QFont shown = shownFont();
    const QFontMetrics metrics(shown);
    const QRect r = contentsRect();
    const bool cut = metrics.horizontalAdvance(text()) > r.width();
    if (!cut && shown == font()) {
        QLabel::paintEvent(event);
        return;
    }
    // QLabel's painting is bypassed here, as it would draw the full text in the label's own font.
    QFrame::paintEvent(event); // frame and style-sheet background
    QPainter p(this);
    p.setFont(shown);
    const QString drawn = cut ? metrics.elidedText(text(), Qt::ElideRight, r.width()) : text();
    style()->drawItemText(&p, r, int(alignment()), palette(), isEnabled(), drawn, foregroundRole());
}

} // namespace karvo::forms
