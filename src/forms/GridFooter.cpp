/*
 * Paints one text per column below a table view, taking positions from the view's header at paint
 * time. No geometry is stored, so header and scroll bar signals just trigger a repaint. setText
 * fills the hash that paintEvent walks.
 */
#include "forms/GridFooter.h"

#include <QHeaderView>
#include <QPainter>
#include <QScrollBar>
#include <QTableView>

namespace karvo::forms {

GridFooter::GridFooter(QTableView *view, QWidget *parent) : QWidget(parent), m_view(view)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    QHeaderView *header = view->horizontalHeader();
    connect(header, &QHeaderView::sectionResized, this, [this] { update(); });
    connect(header, &QHeaderView::sectionMoved, this, [this] { update(); });
    connect(view->horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] { update(); });
}

void GridFooter::setText(int column, const QString &text)
{
    m_texts.insert(column, text);
    update();
}

QSize GridFooter::sizeHint() const
{
    // The fixed vertical size policy makes this height binding: the font height plus 8 pixels.
    return {100, fontMetrics().height() + 8};
}

void GridFooter::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::Button));
    p.setPen(palette().color(QPalette::Mid));
    p.drawLine(rect().topLeft(), rect().topRight());
    // m_view turns null when the table view is destroyed; the empty strip is still drawn.
    if (!m_view)
        return;
    p.setPen(palette().color(QPalette::ButtonText));
    const QHeaderView *header = m_view->horizontalHeader();
    QWidget *top = window();
    // The footer and the viewport need not be parent and child, so the position is mapped through
    // their common window. Starting from the viewport also accounts for the width of the vertical
    // header.
    const int offset = mapFrom(top, m_view->viewport()->mapTo(top, QPoint(0, 0))).x();
    for (auto it = m_texts.cbegin(); it != m_texts.cend(); ++it) {
        if (header->isSectionHidden(it.key()))
            continue;
        // The section position already includes scrolling. With offset 20, a section at 100 and
        // size 80, the text starts at 123 and is 74 wide.
        const QRect cell(offset + header->sectionViewportPosition(it.key()) + 3, 0,
                         header->sectionSize(it.key()) - 6, height());
        p.drawText(cell, Qt::AlignLeft | Qt::AlignVCenter, it.value());
    }
}

} // namespace karvo::forms
