/*
 * Places the items in one pass over lines of equal height. The size hint rests on margins, line
 * count and line height, not on the width given, so setGeometry can wrap or cut items without the
 * layout needing another height. The layout owns its items, and its destructor deletes them by
 * taking the first until none is left.
 */
#include "forms/FlowLayout.h"

#include <QWidget>

#include <algorithm>

namespace karvo::forms {

FlowLayout::FlowLayout(QWidget *parent, int lines) : QLayout(parent), m_lines(std::max(1, lines)) {}

FlowLayout::~FlowLayout()
{
    while (QLayoutItem *item = takeAt(0))
        delete item;
}

void FlowLayout::setLines(int lines)
{
    m_lines = std::max(1, lines);
    invalidate();
}

void FlowLayout::addItem(QLayoutItem *item)
{
    m_items.push_back(item);
}

int FlowLayout::count() const
{
    return int(m_items.size());
}

QLayoutItem *FlowLayout::itemAt(int index) const
{
    return m_items.value(index);
}

QLayoutItem *FlowLayout::takeAt(int index)
{
    // The nullptr for an index out of range is what ends the destructor's loop.
    return index >= 0 && index < m_items.size() ? m_items.takeAt(index) : nullptr;
}

void FlowLayout::setLineHeight(int height)
{
    m_lineHeight = std::max(0, height);
    invalidate();
}

int FlowLayout::lineHeight() const
{
    if (m_lineHeight > 0)
        return m_lineHeight;
    int h = 0;
    for (const QLayoutItem *item : m_items)
        h = std::max(h, item->sizeHint().height());
    return h;
}

QSize FlowLayout::sizeHint() const
{
    const QMargins m = contentsMargins();
    return {m.left() + m.right(), m.top() + m.bottom() + m_lines * lineHeight()};
}

QSize FlowLayout::minimumSize() const
{
    return sizeHint();
}

void FlowLayout::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    const QRect area = rect.marginsRemoved(contentsMargins());
    // A negative spacing() counts as no gap.
    const int gap = std::max(0, spacing());
    const int height = lineHeight();
    int line = 0;
    int x = area.left();
    for (QLayoutItem *item : std::as_const(m_items)) {
        if (item->isEmpty())
            continue;
        // A widget's natural width, whatever its size policy says to other layouts.
        const int natural = item->widget() ? item->widget()->sizeHint().width() : item->sizeHint().width();
        int width = std::min(natural, area.width());
        // QRect::right() is left + width - 1, hence the + 1. The first item of a line never wraps.
        // With a width of 300, a gap of 10 and three items of 120, the third would start at 260
        // and end at 380, so it moves to the second line; if only one line is allowed, it is cut
        // to 40.
        if (x > area.left() && x + width > area.right() + 1 && line + 1 < m_lines) {
            ++line;
            x = area.left();
        }
        width = std::min(width, area.right() + 1 - x); // the last line cuts what does not fit
        const int y = area.top() + line * height;
        // Once the last line is full, the room left is zero or negative, and the item gets an
        // empty rectangle.
        item->setGeometry(width > 0 ? QRect(x, y, width, height) : QRect(x, y, 0, 0));
        x += std::max(0, width) + gap;
    }
}

} // namespace karvo::forms
