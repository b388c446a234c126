#pragma once

// A one-line label that never asks its layout for more room than it has: a text wider than the
// label is first drawn in smaller type, down to a least pixel size when one is given, and only
// then cut with "…" at its end, instead of pushing the other widgets away; text() keeps the whole
// text.

#include <QLabel>

namespace karvo::forms {

class ElidedLabel : public QLabel
{
    Q_OBJECT
public:
    explicit ElidedLabel(QWidget *parent = nullptr);

    QSize minimumSizeHint() const override;
    // The least pixel size a text too wide for the label may be drawn in (0: the label's own
    // size only, the text is cut at once).
    void setLeastPixelSize(int px)
    {
        m_leastPixelSize = px;
        update();
    }
    // The font the text is drawn in at the label's present width.
    QFont shownFont() const;
    // Whether the text is cut at the label's present width.
    bool elided() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_leastPixelSize = 0;
};

} // namespace karvo::forms
