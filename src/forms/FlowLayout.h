#pragma once

// Lays its widgets out left to right on as many lines as it is given, each at its natural
// width and spacing() apart, starting a new line when the next one does not fit; lines follow
// each other without a gap. A widget that fits on no line
// left is cut to the room left on the last line, so the layout keeps its height whatever its
// widgets say; hidden widgets take no room.

#include <QLayout>
#include <QList>

namespace karvo::forms {

class FlowLayout : public QLayout
{
    Q_OBJECT
public:
    explicit FlowLayout(QWidget *parent, int lines);
    ~FlowLayout() override;

    void setLines(int lines);
    int lines() const { return m_lines; }
    // The height one line takes: the one given, else that of its tallest visible widget.
    int lineHeight() const;
    void setLineHeight(int height);

    void addItem(QLayoutItem *item) override;
    int count() const override;
    QLayoutItem *itemAt(int index) const override;
    QLayoutItem *takeAt(int index) override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect &rect) override;

private:
    QList<QLayoutItem *> m_items;
    int m_lines;
    int m_lineHeight = 0;
};

} // namespace karvo::forms
