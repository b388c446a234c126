#pragma once

// A one-line label that never asks its layout for more room than it has: a text wider than the
// label is cut with "…" at its end instead of pushing the other widgets away; text() keeps the
// whole text.

#include <QLabel>

namespace karvo::forms {

class ElidedLabel : public QLabel
{
    Q_OBJECT
public:
    explicit ElidedLabel(QWidget *parent = nullptr);

    QSize minimumSizeHint() const override;
    // Whether the text is cut at the label's present width.
    bool elided() const;

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace karvo::forms
