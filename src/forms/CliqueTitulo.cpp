#include "forms/CliqueTitulo.h"

#include "platform/db/Query.h"
#include "platform/db/QueryModel.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QHeaderView>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleOptionHeader>
#include <QTableView>

namespace karvo::forms {

namespace {

const QString kOrderMarker = QStringLiteral("/* Clausula ORDER BY */");
const QString kDescending = QStringLiteral(" DESC");

// The last ORDER BY marker line; one on the first line does not count.
qsizetype orderMarkerLine(const QStringList &lines)
{
    for (qsizetype i = lines.size() - 1; i > 0; --i)
        if (lines[i].contains(kOrderMarker))
            return i;
    return -1;
}

QString quotedName(const QString &fieldName)
{
    QString quoted = fieldName;
    quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

// Qt's header asks its style for a down arrow on an ascending sort; this one draws it up.
class UpArrowForAscending : public QProxyStyle
{
public:
    using QProxyStyle::QProxyStyle;

    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget) const override
    {
        const auto *header = qstyleoption_cast<const QStyleOptionHeader *>(option);
        if (element == PE_IndicatorHeaderArrow && header &&
            header->sortIndicator != QStyleOptionHeader::None) {
            QStyleOptionHeader flipped(*header);
            flipped.sortIndicator = header->sortIndicator == QStyleOptionHeader::SortDown
                                        ? QStyleOptionHeader::SortUp
                                        : QStyleOptionHeader::SortDown;
            QProxyStyle::drawPrimitive(element, &flipped, painter, widget);
            return;
        }
        QProxyStyle::drawPrimitive(element, option, painter, widget);
    }
};

} // namespace

void prepareSortArrow(QHeaderView *header, QObject *owner)
{
    // Over a style of the application's own kind (the proxy owns it).
    auto *style = new UpArrowForAscending(QStyleFactory::create(QApplication::style()->name()));
    style->setParent(owner);
    header->setStyle(style);
    header->setSortIndicatorShown(true);
    header->setSortIndicator(-1, Qt::AscendingOrder);
}

QStringList orderedStatement(QStringList lines, const QString &fieldName, Qt::SortOrder order)
{
    const qsizetype found = orderMarkerLine(lines);
    if (found > 0)
        lines.erase(lines.begin() + found, lines.end());
    else
        lines << QStringLiteral("/* Clausula WHERE */");
    lines << kOrderMarker
          << QStringLiteral("ORDER BY ") + quotedName(fieldName) +
                 (order == Qt::DescendingOrder ? kDescending : QString());
    return lines;
}

std::optional<SortColumn> statementSort(const QStringList &lines)
{
    const qsizetype marker = orderMarkerLine(lines);
    if (marker < 0 || marker + 1 >= lines.size())
        return std::nullopt;
    QStringView line = lines[marker + 1];
    if (!line.startsWith(u"ORDER BY \""))
        return std::nullopt;
    line = line.mid(9);
    SortColumn sort;
    if (line.endsWith(kDescending)) {
        sort.order = Qt::DescendingOrder;
        line.chop(kDescending.size());
    }
    if (line.size() < 2 || !line.endsWith(u'"'))
        return std::nullopt;
    sort.fieldName =
        line.mid(1, line.size() - 2).toString().replace(QLatin1String("\"\""), QLatin1String("\""));
    if (quotedName(sort.fieldName) != line)
        return std::nullopt;
    return sort;
}

Qt::SortOrder clickedSortOrder(const QStringList &lines, const QString &fieldName)
{
    const std::optional<SortColumn> sort = statementSort(lines);
    return sort && sort->fieldName == fieldName && sort->order == Qt::AscendingOrder ? Qt::DescendingOrder
                                                                                     : Qt::AscendingOrder;
}

void showSort(QAbstractItemView *view, const std::optional<SortColumn> &sort)
{
    auto *table = qobject_cast<QTableView *>(view);
    if (!table)
        return;
    QHeaderView *header = table->horizontalHeader();
    const int columns = view->model() ? view->model()->columnCount() : 0;
    for (int c = 0; sort && c < columns; ++c) {
        if (columnFieldName(view, c) == sort->fieldName) {
            header->setSortIndicator(c, sort->order);
            return;
        }
    }
    header->setSortIndicator(-1, Qt::AscendingOrder);
}

QString columnFieldName(const QAbstractItemView *view, int column)
{
    const auto *model = view ? qobject_cast<const karvo::db::QueryModel *>(view->model()) : nullptr;
    if (!model || !model->query() || column < 0)
        return {};
    // An explicit column list decides the mapping; without one, view columns match the query's
    // fields by position.
    if (!model->columns().isEmpty())
        return column < model->columns().size() ? model->columns().at(column).field : QString();
    return column < model->query()->fieldCount() ? model->query()->fieldName(column) : QString();
}

} // namespace karvo::forms
