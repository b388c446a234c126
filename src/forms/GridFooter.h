#pragma once

// A footer row under a table view: one summary text per column, kept under its column when
// columns are resized or the view scrolls.

#include <QHash>
#include <QPointer>
#include <QWidget>

QT_BEGIN_NAMESPACE
class QTableView;
QT_END_NAMESPACE

namespace karvo::forms {

class GridFooter : public QWidget
{
    Q_OBJECT
public:
    GridFooter(QTableView *view, QWidget *parent);

    void setText(int column, const QString &text);
    QString text(int column) const { return m_texts.value(column); }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPointer<QTableView> m_view;
    QHash<int, QString> m_texts;
};

} // namespace karvo::forms
