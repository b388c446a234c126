#include "forms/CliqueTitulo.h"

#include "platform/db/Query.h"
#include "platform/db/QueryModel.h"

#include <QAbstractItemView>
#include <QHeaderView>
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

} // namespace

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
    header->setSortIndicatorShown(true);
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
    if (!model->columns().isEmpty())
        return column < model->columns().size() ? model->columns().at(column).field : QString();
    return column < model->query()->fieldCount() ? model->query()->fieldName(column) : QString();
}

} // namespace karvo::forms
